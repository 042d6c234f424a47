// The hidden notes that let receipts find their messages again: for each number of a message sent
// over SMPP, the ids its SMS got; for each receipt recorded, what tells the same receipt coming
// again. Each is one hidden line (it ends in a bare LF, so no version shows it), never ending in
// a blank (history_fetch.cpp would take it for a settling outcome), and never read as a settling
// note:
//   [ids to +40700000002: 0ABC01 0ABC02 -] "Hello world..."
//   [receipt recorded: 0ABC01 final DELIVRD 000 2]
// An id, a state or an err comes from the network: each is written with every byte outside
// [0-9A-Za-z._+-] as %XX, "-" standing for an empty one (and %2D for an id that is "-").
// No Windows header: it is also built natively, tested and fuzzed (tests/native/).
#pragma once

#include "telvora/smpp/receipt.h"
#include "telvora/store/history_fetch.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvora {

// How many characters of a message's text its ids note keeps, to be known again by.
inline constexpr size_t messageStartCharacters = 30;

// The text's first messageStartCharacters characters, cut where a character starts, and "..."
// when that cut something off.
std::string messageStart(std::string_view text);

// One number's message sent over SMPP, as its ids note keeps it.
struct SentIds {
    std::string number;
    std::string start;                // messageStart of the text
    std::vector<std::string> partIds; // each SMS's message id, in order; "" none (it did not go)
    bool operator==(const SentIds&) const = default;
};

std::string idsNote(const SentIds& sent);
std::optional<SentIds> readIdsNote(std::string_view line); // a line without its LF

// What says "this same receipt again": its id as it came, its kind, its state and err as they
// came; and its state, when known (for "all delivered").
struct ReceiptKey {
    std::string messageId;
    smpp::ReceiptKind kind = smpp::ReceiptKind::final;
    std::string rawState;
    std::string error;
    std::optional<smpp::ReceiptState> state;
    // The same receipt: all but state (which rawState gives).
    bool sameAs(const ReceiptKey& other) const {
        return messageId == other.messageId && kind == other.kind && rawState == other.rawState &&
               error == other.error;
    }
    bool operator==(const ReceiptKey&) const = default;
};

ReceiptKey keyOf(const smpp::Receipt& receipt);
std::string receiptNote(const ReceiptKey& key);
std::optional<ReceiptKey> readReceiptNote(std::string_view line); // a line without its LF

// The notes of one history file, kept across writes: read whole once, then only what the file
// grew by, as long as it only grew (the bytes before where the last read stopped are as they
// were, but for the CRs and blanks that the store swaps in place); read whole again otherwise.
class DeliveryNotes {
  public:
    // Brings the notes up to the file's first size bytes. False when the file cannot be read
    // (the notes read before stay).
    bool update(HistoryFile& file, uint64_t size);

    const std::vector<SentIds>& sent() const { return sent_; }
    const std::vector<ReceiptKey>& receipts() const { return receipts_; }
    // How many bytes the last update read (for the measures of its cost).
    uint64_t lastRead() const { return lastRead_; }

  private:
    bool onlyGrew(HistoryFile& file, uint64_t size);
    bool readFrom(HistoryFile& file, uint64_t from, uint64_t size);
    void take(std::string_view line);

    std::vector<SentIds> sent_;
    std::vector<ReceiptKey> receipts_;
    uint64_t readTo_ = 0; // just past the last LF read
    std::string tail_;    // the bytes just before readTo_, to tell a file that only grew
    uint64_t lastRead_ = 0;
};

} // namespace telvora
