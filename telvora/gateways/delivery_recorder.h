// What an SMPP provider sends back on the bind, recorded in the account's history: each delivery
// receipt as a line that names the message it reports on (matched by the ids notes that a send
// leaves, telvora/store/delivery_notes.h, and the messages of the send still running), each
// reply as a received message. A deliver_sm is answered ESME_ROK only once its line is in the
// history (or it is one recorded already); when the history cannot be written, ESME_RX_T_APPN,
// so that the provider delivers it again later: nothing it sent is lost by our doing.
#pragma once

#include "telvora/smpp/message.h"
#include "telvora/smpp/receipt.h"
#include "telvora/smpp/reply_parts.h"
#include "telvora/store/delivery_lines.h"
#include "telvora/store/delivery_notes.h"
#include "telvora/store/history_store.h"

#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace telvora {

// One number's message of a send.
struct SentMessage {
    std::string number;               // normalized
    std::string text;                 // UTF-8, whole
    std::vector<std::string> partIds; // each SMS's message id, "" when none (yet)
};

using smpp::Delivered;

class DeliveryRecorder {
  public:
    // Sends the deliver_sm_resp of a sequence number, with its command_status.
    using Answer = std::function<void(std::uint32_t sequence, std::uint32_t status)>;

    DeliveryRecorder(const HistoryStore& store, std::string account, Answer answer,
                     std::uint64_t replyWaitMs = 3 * 60 * 1000);
    DeliveryRecorder(const DeliveryRecorder&) = delete;
    DeliveryRecorder& operator=(const DeliveryRecorder&) = delete;

    // The send that runs, as far as known; partsAwaiting: some of its SMS await their answer
    // (so a receipt may be for an id not known yet). Retries the receipts held, by deadline.
    void setRunning(std::vector<SentMessage> running, bool partsAwaiting,
                    ULONGLONG deadline = HistoryStore::noDeadline);
    // deliver_sm that came together, recorded in one write (whole or not at all). A receipt that
    // matches nothing known while parts await their answer is held, unanswered, until
    // setRunning or tick retries it; with no part awaiting, it is recorded as matching nothing.
    // A part of a reply in several parts is held, unanswered, until its reply is written; then
    // each of its parts' deliver_sm is answered. nowMs: the caller's clock, for the replies'
    // wait; deadline: a GetTickCount64() for the writer's turn.
    void take(std::span<const Delivered> batch, std::uint64_t nowMs, ULONGLONG deadline);
    // Retries the receipts held; writes the replies whose wait is over (as what came, saying
    // so).
    void tick(std::uint64_t nowMs, ULONGLONG deadline);
    // The bind ends: the receipts held are recorded as matching nothing, then every deliver_sm
    // still unanswered is answered ESME_RX_T_APPN (the provider keeps it for the next bind).
    void finish(ULONGLONG deadline);

    // For the about display (from any thread): the receipts' and replies' lines written, and
    // the last problem in words, empty when none.
    size_t receiptsRecorded() const;
    size_t repliesRecorded() const;
    std::wstring lastProblem() const;

  private:
    struct ReceiptCame {
        std::uint32_t sequence;
        smpp::Receipt receipt;
        std::string source;
        SYSTEMTIME came;
    };
    // Replies handed out by the joiner, and the deliver_sm of all their parts.
    struct Replies {
        std::vector<smpp::Reply> replies;
        std::vector<std::uint32_t> sequences;
    };
    // The deliver_sm of a reply that the joiner holds.
    struct PartsHeld {
        smpp::DeliverSm first;
        std::vector<std::uint32_t> sequences;
    };

    // One write: what goes in, and what the composing found.
    struct Write {
        std::vector<ReceiptCame> receipts;
        Replies replies;
        bool holdUnmatched = true;
        std::uint64_t nowMs = 0;
        std::vector<bool> hold;  // for each receipt: held, not written
        size_t receiptLines = 0; // written, duplicates left out
    };

    void addReplyPart(const Delivered& delivered, std::uint64_t nowMs, Replies& ready);
    void takeHandedOut(std::vector<smpp::Reply> out, Replies& ready);
    void record(Write write, ULONGLONG deadline);
    bool compose(HistoryFile& file, uint64_t size, Write& write,
                 std::vector<HistoryStore::NewLine>& lines);
    void answerAll(const std::vector<std::uint32_t>& sequences, std::uint32_t status);

    const HistoryStore& store_;
    std::string account_;
    Answer answer_;
    smpp::ReplyParts replies_;
    std::vector<PartsHeld> partsHeld_;
    std::vector<ReceiptCame> held_;
    std::vector<SentIds> running_;
    bool partsAwaiting_ = false;
    DeliveryNotes notes_;    // of the account's file, kept across writes
    SentIdsIndex sentIndex_; // of notes_.sent(), extended as they grow

    mutable SRWLOCK lock_ = SRWLOCK_INIT; // for the about display's reading
    size_t receiptsRecorded_ = 0, repliesRecorded_ = 0;
    std::wstring lastProblem_;
};

} // namespace telvora
