/*
 * Words the receipts and replies that an SMPP provider sends back as history lines, and finds the
 * sent SMS that a receipt reports on. SentIdsIndex leads from a message id to its SMS;
 * DeliveryLines asks two of them, one of the running send and one of the file, and accepts an
 * answer only when a single SMS fits best. A receipt with an id passes the duplicate check, the
 * search and the wording, then joins added_, which later receipts of the same write are checked
 * against.
 */
#include "telvora/store/delivery_lines.h"
#include "telvora/smpp/message_id.h"
#include "telvora/store/history_marks.h"

#include <algorithm>
#include <cstdio>

namespace telvora {
namespace {

bool isDelivered(const ReceiptKey& key) {
    return key.state == smpp::ReceiptState::delivered;
}

// "delivered", "not delivered: expired (err 012)", `state "XYZ"`, "no state".
std::string stateWords(const smpp::Receipt& receipt) {
    using smpp::ReceiptState;
    if (receipt.state) {
        std::string words(smpp::plainState(*receipt.state));
        // Accepted and enroute are not failures, so an err that comes with them is left out, as it
        // is with delivered.
        bool failed = *receipt.state != ReceiptState::delivered &&
                      *receipt.state != ReceiptState::accepted &&
                      *receipt.state != ReceiptState::enroute;
        if (failed && !receipt.error.empty())
            words += " (err " + receipt.error + ")";
        return words;
    }
    // A state that was not recognised is quoted as it came, so that the line still shows what the
    // provider said.
    if (!receipt.rawState.empty())
        return "state \"" + receipt.rawState + "\"";
    return "no state";
}

// "  [at 2027-01-03 12:00]", with the seconds when given; nothing without a done date.
std::string doneAt(const smpp::Receipt& receipt) {
    if (!receipt.doneDate)
        return {};
    const smpp::ReceiptTime& t = *receipt.doneDate;
    char at[48];
    std::snprintf(at, sizeof at, "  [at %04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute);
    std::string words = at;
    if (t.second) {
        std::snprintf(at, sizeof at, ":%02d", *t.second);
        words += at;
    }
    return words + "]";
}

std::string kindWords(smpp::ReceiptKind kind) {
    switch (kind) {
    case smpp::ReceiptKind::final:
        break;
    case smpp::ReceiptKind::acknowledgement:
        return "  [the phone's acknowledgement]";
    case smpp::ReceiptKind::intermediate:
        return "  [an intermediate notification]";
    }
    return {};
}

// "  [not read: a; b]" (lead "not read: "), "  [a; b]" (lead "").
std::string problemWords(const std::vector<std::string>& problems, std::string_view lead) {
    if (problems.empty())
        return {};
    std::string words = "  [" + std::string(lead);
    for (size_t i = 0; i < problems.size(); ++i)
        words += (i ? "; " : "") + problems[i];
    return words + "]";
}

} // namespace

void SentIdsIndex::update(std::span<const SentIds> messages, bool fresh) {
    // A list shorter than what was indexed cannot be the old one extended, so the positions in
    // parts_ would name the wrong messages; the index starts empty again.
    if (fresh || messages.size() < indexed_)
        *this = {};
    // Taken anew each time, as a list that grew may have moved in memory. parts_ holds positions
    // and not pointers, so its older entries stay good.
    messages_ = messages;
    for (; indexed_ < messages.size(); ++indexed_) {
        const SentIds& message = messages[indexed_];
        for (size_t i = 0; i < message.partIds.size(); ++i) {
            const std::string& id = message.partIds[i];
            // An empty id is an SMS that did not go, and a known key is a note read twice. Both
            // are skipped before ids_ and parts_ are touched, because the two must grow together:
            // the nth id added belongs to parts_[n].
            if (id.empty() || !keys_.insert(keyOf(message, i)).second)
                continue;
            ids_.add(id);
            parts_.emplace_back(indexed_, i);
        }
    }
}

std::string SentIdsIndex::keyOf(const SentIds& message, size_t index) {
    // The SMS's index is in the key, so one id given to two SMS of a message is indexed for both,
    // and DeliveryLines::find then settles on neither.
    return message.number + '\n' + std::to_string(index) + '\n' + message.partIds[index];
}

SentIdsIndex::Found SentIdsIndex::find(std::string_view id) const {
    smpp::MessageIdIndex::Matches matches = ids_.matches(id);
    Found found{matches.match, {}};
    for (size_t position : matches.positions) {
        // The result points into the caller's messages, so it must not be kept past the next
        // update.
        auto [message, index] = parts_[position];
        found.parts.push_back({&messages_[message], index});
    }
    return found;
}

bool SentIdsIndex::holds(const SentPart& part) const {
    return keys_.contains(keyOf(*part.message, part.index));
}

DeliveryLines::DeliveryLines(std::span<const SentIds> running, const SentIdsIndex& onDisk,
                             std::span<const ReceiptKey> recorded)
    : onDisk_(onDisk), recorded_(recorded) {
    running_.update(running, true);
}

// onDisk_ refers to this object's own index, filled in the body. A copied object's reference would
// still lead to the first one's index, hence the deleted copy operations.
DeliveryLines::DeliveryLines(std::span<const SentIds> running, std::span<const SentIds> onDisk,
                             std::span<const ReceiptKey> recorded)
    : onDisk_(ownOnDisk_), recorded_(recorded) {
    running_.update(running, true);
    ownOnDisk_.update(onDisk, true);
}

// The only SMS that the id names best, running or on disk. A message both running and settled
// on disk is one message: its SMS found in both counts once, as the running one, or a receipt
// would match it twice and so match nothing.
std::optional<DeliveryLines::Part> DeliveryLines::find(std::string_view id) const {
    SentIdsIndex::Found running = running_.find(id), onDisk = onDisk_.find(id);
    std::erase_if(onDisk.parts, [&](const Part& part) { return running_.holds(part); });
    // Relies on the IdMatch values rising from none to the best match: a better match on disk
    // beats a weaker one in the running send, and equal ones are pooled below.
    smpp::IdMatch best = std::max(running.match, onDisk.match);
    if (best == smpp::IdMatch::none)
        return std::nullopt;
    std::vector<Part> named;
    for (const SentIdsIndex::Found* found : {&running, &onDisk})
        if (found->match == best)
            named.insert(named.end(), found->parts.begin(), found->parts.end());
    // Two SMS named equally well leave the receipt unmatched, rather than credited to one of them
    // by chance.
    if (named.size() != 1)
        return std::nullopt;
    return named[0];
}

bool DeliveryLines::matches(const smpp::Receipt& receipt) const {
    return find(receipt.messageId).has_value();
}

bool DeliveryLines::recordedBefore(const ReceiptKey& key) const {
    auto same = [&](const ReceiptKey& other) { return key.sameAs(other); };
    return std::any_of(recorded_.begin(), recorded_.end(), same) ||
           std::any_of(added_.begin(), added_.end(), same);
}

// Whether a delivered receipt recorded before names that SMS (and no other one better).
bool DeliveryLines::deliveredReceiptFor(const Part& part, const ReceiptKey& key) const {
    const std::string& id = part.message->partIds[part.index];
    auto names = [&](const ReceiptKey& other) {
        // The cheap tests come first, since find searches both indexes. The receipt at hand is
        // passed over: it counts for its own SMS only.
        if (!isDelivered(other) || other.sameAs(key) ||
            smpp::matchMessageIds(other.messageId, id) == smpp::IdMatch::none)
            return false;
        auto found = find(other.messageId);
        // Comparing addresses works because find drops the disk's copy of an SMS that is also in
        // the running send.
        return found && found->message == part.message && found->index == part.index;
    };
    return std::any_of(recorded_.begin(), recorded_.end(), names) ||
           std::any_of(added_.begin(), added_.end(), names);
}

// Whether, with this receipt, each SMS of its message has a delivered receipt.
bool DeliveryLines::allDelivered(const Part& part, const ReceiptKey& key) const {
    if (!isDelivered(key))
        return false;
    const std::vector<std::string>& ids = part.message->partIds;
    // The receipt at hand covers its own SMS; the others need one recorded earlier, in whatever
    // order they came. With 1 and 3 of 3 recorded, a delivered receipt for 2 completes the
    // message. An SMS without an id can have no receipt, so its message is never complete.
    for (size_t i = 0; i < ids.size(); ++i)
        if (i != part.index && (ids[i].empty() || !deliveredReceiptFor({part.message, i}, key)))
            return false;
    return true;
}

std::optional<ReceiptLines> DeliveryLines::receipt(const smpp::Receipt& receipt,
                                                   std::string_view source,
                                                   std::string_view stamp) {
    ReceiptKey key = keyOf(receipt);
    const bool tellable = !key.messageId.empty();
    if (tellable && recordedBefore(key))
        return std::nullopt;
    std::string line(stamp);
    std::optional<Part> part = tellable ? find(key.messageId) : std::nullopt;
    if (part) {
        const SentIds& message = *part->message;
        line += ", receipt for " + message.number + ", \"" + message.start +
                "\": " + stateWords(receipt) + doneAt(receipt);
        size_t count = message.partIds.size();
        if (count > 1)
            line +=
                "  [SMS " + std::to_string(part->index + 1) + " of " + std::to_string(count) + "]";
        // The key is handed over because it is not in added_ yet; without it this receipt's own
        // SMS would be missing from the count.
        if (count > 1 && allDelivered(*part, key))
            line += "  [all " + std::to_string(count) + " SMS delivered]";
    } else {
        line += ", receipt from " + std::string(source) +
                (tellable ? ", message id " + key.messageId : ", without a message id") + ": " +
                stateWords(receipt) + doneAt(receipt);
    }
    line += kindWords(receipt.kind);
    if (tellable && !part)
        line += "  [matches no message sent from here]";
    line += problemWords(receipt.problems, "not read: ");
    ReceiptLines lines{line, std::nullopt};
    if (tellable) {
        // The note is written before the key is moved into added_, which leaves it unusable.
        lines.note = receiptNote(key);
        added_.push_back(std::move(key));
    }
    return lines;
}

std::string replyText(const smpp::Reply& reply) {
    // The problems are added before the test below, because what matters is how the whole text
    // ends.
    std::string text = reply.text.text + problemWords(reply.text.problems, "");
    // A text of the provider's that ends as a pending line does would read as one.
    if (text.ends_with(pendingMark))
        text += " ";
    return text;
}

std::string shownAddress(const smpp::Address& address) {
    constexpr std::uint8_t international = 1;
    // With TON 1, "40700000002" becomes "+40700000002"; an address that already has its "+" does
    // not get a second one.
    if (address.ton == international && !address.address.empty() &&
        !address.address.starts_with('+'))
        return "+" + address.address;
    return address.address;
}

} // namespace telvora
