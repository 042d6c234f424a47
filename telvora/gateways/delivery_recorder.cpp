// Each write takes the file's writer turn and reads the file's notes inside it
// (HistoryStore::appendComposed), so that two programs bound on one account never record one
// receipt twice: the check and the append are one step. The notes read are kept, and only what
// the file grew by is read next time (DeliveryNotes).
#include "telvora/gateways/delivery_recorder.h"
#include "telvora/smpp/command_status.h"
#include "telvora/smpp/user_data.h"
#include "win/srw_guard.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace telvora {
namespace {

// "2027-01-03 12:00:05", as every history line starts.
std::string stampOf(const SYSTEMTIME& when) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", when.wYear, when.wMonth,
                  when.wDay, when.wHour, when.wMinute, when.wSecond);
    return stamp;
}

SYSTEMTIME localNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now;
}

// The local time ago milliseconds before now.
SYSTEMTIME localTimeBefore(std::uint64_t agoMs) {
    SYSTEMTIME now = localNow();
    FILETIME file;
    if (!SystemTimeToFileTime(&now, &file))
        return now;
    ULARGE_INTEGER ticks{{file.dwLowDateTime, file.dwHighDateTime}};
    ticks.QuadPart -= std::min<ULONGLONG>(ticks.QuadPart, agoMs * 10000);
    file = {ticks.LowPart, ticks.HighPart};
    SYSTEMTIME then;
    return FileTimeToSystemTime(&file, &then) ? then : now;
}

// Whether two deliver_sm are parts of one reply (ReplyParts joins them so).
bool partsOfOneReply(const smpp::DeliverSm& a, const smpp::DeliverSm& b) {
    smpp::UserData x = smpp::userData(a), y = smpp::userData(b);
    return x.part && y.part && a.source.address == b.source.address &&
           a.destination.address == b.destination.address && x.part->by == y.part->by &&
           x.part->reference == y.part->reference && x.part->total == y.part->total;
}

} // namespace

DeliveryRecorder::DeliveryRecorder(const HistoryStore& store, std::string account, Answer answer,
                                   std::uint64_t replyWaitMs)
    : store_(store), account_(std::move(account)), answer_(std::move(answer)),
      replies_(replyWaitMs) {}

void DeliveryRecorder::setRunning(std::vector<SentMessage> running, bool partsAwaiting,
                                  ULONGLONG deadline) {
    running_.clear();
    for (SentMessage& message : running)
        running_.push_back(
            {std::move(message.number), messageStart(message.text), std::move(message.partIds)});
    partsAwaiting_ = partsAwaiting;
    if (!held_.empty())
        record({std::exchange(held_, {}), {}, true}, deadline);
}

void DeliveryRecorder::take(std::span<const Delivered> batch, std::uint64_t nowMs,
                            ULONGLONG deadline) {
    Write write;
    write.nowMs = nowMs;
    const SYSTEMTIME now = localNow();
    for (const Delivered& delivered : batch) {
        if (auto receipt = smpp::readReceipt(delivered.message))
            write.receipts.push_back({delivered.sequence, std::move(*receipt),
                                      shownAddress(delivered.message.source), now});
        else
            addReplyPart(delivered, nowMs, write.replies);
    }
    if (!write.receipts.empty() || !write.replies.sequences.empty())
        record(std::move(write), deadline);
}

void DeliveryRecorder::addReplyPart(const Delivered& delivered, std::uint64_t nowMs,
                                    Replies& ready) {
    if (smpp::userData(delivered.message).part) {
        auto same = std::find_if(partsHeld_.begin(), partsHeld_.end(), [&](const PartsHeld& p) {
            return partsOfOneReply(p.first, delivered.message);
        });
        if (same == partsHeld_.end())
            same = partsHeld_.insert(partsHeld_.end(), {delivered.message, {}});
        same->sequences.push_back(delivered.sequence);
    } else {
        ready.sequences.push_back(delivered.sequence); // a reply in one part
    }
    takeHandedOut(replies_.add(delivered.message, nowMs), ready);
}

// The replies the joiner handed out, with the deliver_sm of the parts it no longer holds.
void DeliveryRecorder::takeHandedOut(std::vector<smpp::Reply> out, Replies& ready) {
    for (smpp::Reply& reply : out)
        ready.replies.push_back(std::move(reply));
    std::erase_if(partsHeld_, [&](const PartsHeld& parts) {
        if (replies_.holds(parts.first))
            return false;
        ready.sequences.insert(ready.sequences.end(), parts.sequences.begin(),
                               parts.sequences.end());
        return true;
    });
}

void DeliveryRecorder::tick(std::uint64_t nowMs, ULONGLONG deadline) {
    Write write{std::exchange(held_, {}), {}, true, nowMs};
    takeHandedOut(replies_.due(nowMs), write.replies);
    if (!write.receipts.empty() || !write.replies.sequences.empty())
        record(std::move(write), deadline);
}

void DeliveryRecorder::finish(ULONGLONG deadline) {
    if (!held_.empty())
        record({std::exchange(held_, {}), {}, false}, deadline);
    replies_.takeAll(); // the provider delivers their parts again
    for (const PartsHeld& parts : std::exchange(partsHeld_, {}))
        answerAll(parts.sequences, smpp::ESME_RX_T_APPN);
}

bool DeliveryRecorder::compose(HistoryFile& file, uint64_t size, Write& write,
                               std::vector<HistoryStore::NewLine>& lines) {
    if (!notes_.update(file, size))
        return false;
    // Notes read from the file's start are another file's, or its first read: indexed anew.
    sentIndex_.update(notes_.sent(), notes_.lastRead() == size);
    DeliveryLines known(running_, sentIndex_, notes_.receipts());
    write.hold.assign(write.receipts.size(), false);
    write.receiptLines = 0;
    for (size_t i = 0; i < write.receipts.size(); ++i) {
        const ReceiptCame& came = write.receipts[i];
        // An id not known yet may be that of an SMS whose answer has not come yet.
        if (write.holdUnmatched && partsAwaiting_ && !came.receipt.messageId.empty() &&
            !known.matches(came.receipt)) {
            write.hold[i] = true;
            continue;
        }
        auto receipt = known.receipt(came.receipt, came.source, stampOf(came.came));
        if (!receipt)
            continue; // recorded already
        lines.push_back({receipt->line});
        if (receipt->note)
            lines.push_back({*receipt->note, true});
        ++write.receiptLines;
    }
    for (const smpp::Reply& reply : write.replies.replies) {
        SYSTEMTIME arrival =
            localTimeBefore(write.nowMs >= reply.firstPartMs ? write.nowMs - reply.firstPartMs : 0);
        lines.push_back({historyLine(arrival, Direction::Received, shownAddress(reply.source),
                                     replyText(reply))});
    }
    return true;
}

void DeliveryRecorder::record(Write write, ULONGLONG deadline) {
    DWORD error = ERROR_SUCCESS;
    bool written = store_.appendComposed(
        account_,
        [&](HistoryFile& file, uint64_t size, std::vector<HistoryStore::NewLine>& lines) {
            return compose(file, size, write, lines);
        },
        &error, deadline);
    const std::uint32_t status = written ? smpp::ESME_ROK : smpp::ESME_RX_T_APPN;
    for (size_t i = 0; i < write.receipts.size(); ++i) {
        if (written && write.hold[i])
            held_.push_back(std::move(write.receipts[i]));
        else
            answer_(write.receipts[i].sequence, status);
    }
    answerAll(write.replies.sequences, status);
    win::ExclusiveHold hold(lock_);
    if (written) {
        receiptsRecorded_ += write.receiptLines;
        repliesRecorded_ += write.replies.replies.size();
    } else {
        lastProblem_ =
            L"The receipts and replies could not be recorded: " + HistoryStore::failureText(error);
    }
}

void DeliveryRecorder::answerAll(const std::vector<std::uint32_t>& sequences,
                                 std::uint32_t status) {
    for (std::uint32_t sequence : sequences)
        answer_(sequence, status);
}

size_t DeliveryRecorder::receiptsRecorded() const {
    win::SharedHold hold(lock_);
    return receiptsRecorded_;
}

size_t DeliveryRecorder::repliesRecorded() const {
    win::SharedHold hold(lock_);
    return repliesRecorded_;
}

std::wstring DeliveryRecorder::lastProblem() const {
    win::SharedHold hold(lock_);
    return lastProblem_;
}

} // namespace telvora
