// The history's lines of what an SMPP provider sends back: a delivery receipt (matched to the
// message it reports on, by the ids notes of delivery_notes.h and the messages of a send still
// running) and a reply. A receipt's line:
//   <time>, receipt for +40700000002, "Hello wor...": delivered  [at 2027-01-03 12:00]  [SMS 2 of
//   3]
// with "[all 3 SMS delivered]" once each SMS of that message has a delivered receipt; one that
// matches nothing sent from here:
//   <time>, receipt from +40700000002, message id 0ABC99: delivered  [matches no message sent from
//   here]
// and what could not be read after it: "[not read: no state: ...]". No Windows header: built
// natively and tested there (tests/native/).
#pragma once

#include "telvora/smpp/message_id.h"
#include "telvora/smpp/receipt.h"
#include "telvora/smpp/reply_parts.h"
#include "telvora/store/delivery_notes.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace telvora {

// A receipt's line and the note that records it; none for a receipt without a message id,
// which cannot be told again (each such receipt gets its line).
struct ReceiptLines {
    std::string line;
    std::optional<std::string> note;
};

// One SMS of a message sent: the message, and which of its SMS.
struct SentPart {
    const SentIds* message;
    size_t index;
};

// The ids of messages sent, indexed for the receipts that name them. Each id counts once for its
// message and SMS (a note read twice is one message). The recorder keeps one of the file's notes
// across writes and extends it as they grow, so that a write costs what it adds, not the file.
class SentIdsIndex {
  public:
    // Indexes the messages past those indexed before; every one anew when fresh (the notes were
    // read again from the file's start). messages must stay as they are until the next update.
    void update(std::span<const SentIds> messages, bool fresh);

    // The SMS whose ids match id best: every one that is the same, else every crossed one.
    struct Found {
        smpp::IdMatch match = smpp::IdMatch::none;
        std::vector<SentPart> parts;
    };
    Found find(std::string_view id) const;
    // Whether that message's SMS, with its id, is indexed here.
    bool holds(const SentPart& part) const;

  private:
    static std::string keyOf(const SentIds& message, size_t index);

    std::span<const SentIds> messages_;
    size_t indexed_ = 0; // messages_[0, indexed_) are
    smpp::MessageIdIndex ids_;
    std::vector<std::pair<size_t, size_t>> parts_; // each id's message in messages_, and SMS
    std::unordered_set<std::string> keys_;         // keyOf each id indexed
};

// The receipts of one write, against what is known of the messages sent and of the receipts
// recorded.
class DeliveryLines {
  public:
    // running: the messages of a send still running; onDisk and recorded: the ids (indexed)
    // and receipt notes of the history file. They must outlive this.
    DeliveryLines(std::span<const SentIds> running, const SentIdsIndex& onDisk,
                  std::span<const ReceiptKey> recorded);
    // The same, the ids of the file indexed for this write alone.
    DeliveryLines(std::span<const SentIds> running, std::span<const SentIds> onDisk,
                  std::span<const ReceiptKey> recorded);
    DeliveryLines(const DeliveryLines&) = delete;
    DeliveryLines& operator=(const DeliveryLines&) = delete;

    // Whether the receipt's id names a message known here.
    bool matches(const smpp::Receipt& receipt) const;
    // The receipt's lines, stamp being the time it came ("2027-01-03 12:00:05") and source the
    // deliver_sm's source address; nothing when it is recorded already (in the file, or earlier
    // in this write). Once handed out, it counts as recorded for this write.
    std::optional<ReceiptLines> receipt(const smpp::Receipt& receipt, std::string_view source,
                                        std::string_view stamp);

  private:
    using Part = SentPart;
    std::optional<Part> find(std::string_view id) const;
    bool recordedBefore(const ReceiptKey& key) const;
    bool allDelivered(const Part& part, const ReceiptKey& key) const;
    bool deliveredReceiptFor(const Part& part, const ReceiptKey& key) const;

    SentIdsIndex running_;
    SentIdsIndex ownOnDisk_; // when given the file's ids alone
    const SentIdsIndex& onDisk_;
    std::span<const ReceiptKey> recorded_;
    std::vector<ReceiptKey> added_; // in this write
};

// A deliver_sm's address as a line names it: an international number (TON 1) with its "+", as
// the history writes the numbers sent to; anything else as it came (a name, a national number).
std::string shownAddress(const smpp::Address& address);

// A reply's text as its line holds it: the whole text, then its problems in brackets (missing
// SMS, a coding not read, invalid UCS-2 shown as U+FFFD).
std::string replyText(const smpp::Reply& reply);

} // namespace telvora
