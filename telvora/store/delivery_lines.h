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

#include "telvora/smpp/receipt.h"
#include "telvora/smpp/reply_parts.h"
#include "telvora/store/delivery_notes.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telvora {

// A receipt's line and the note that records it; none for a receipt without a message id,
// which cannot be told again (each such receipt gets its line).
struct ReceiptLines {
    std::string line;
    std::optional<std::string> note;
};

// The receipts of one write, against what is known of the messages sent and of the receipts
// recorded.
class DeliveryLines {
  public:
    // running: the messages of a send still running; onDisk and recorded: the ids and receipt
    // notes of the history file. They must outlive this.
    DeliveryLines(std::span<const SentIds> running, std::span<const SentIds> onDisk,
                  std::span<const ReceiptKey> recorded);

    // Whether the receipt's id names a message known here.
    bool matches(const smpp::Receipt& receipt) const;
    // The receipt's lines, stamp being the time it came ("2027-01-03 12:00:05") and source the
    // deliver_sm's source address; nothing when it is recorded already (in the file, or earlier
    // in this write). Once handed out, it counts as recorded for this write.
    std::optional<ReceiptLines> receipt(const smpp::Receipt& receipt, std::string_view source,
                                        std::string_view stamp);

  private:
    struct Part {
        const SentIds* message;
        size_t index;
    };
    std::optional<Part> find(std::string_view id) const;
    bool recordedBefore(const ReceiptKey& key) const;
    bool allDelivered(const Part& part, const ReceiptKey& key) const;
    bool deliveredReceiptFor(const Part& part, const ReceiptKey& key) const;

    std::vector<std::string> ids_; // every id known, each once for its message and SMS
    std::vector<Part> parts_;      // ids_[i]'s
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
