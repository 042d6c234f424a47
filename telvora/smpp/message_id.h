// Whether a receipt's message id names the message that submit_sm_resp gave an id: providers
// write one id in hex in the answer and in decimal in the receipt (or the other way), with or
// without leading zeros, in either case.
//
// The rule. An empty id matches nothing. An id of hex digits only (0-9, a-f, A-F; decimal
// digits are hex digits too) is a number: leading zeros do not count (an id of zeros alone is
// "0"). Two ids are
// - the same when they are equal without ASCII case and, both being numbers, without their
//   leading zeros: "001A2B" and "1a2b"; "0042" and "42";
// - crossed when they are not the same but one, read as hex, is the other read as decimal (that
//   one of decimal digits only): "1a2b" and "6699"; "10" and "16". Numbers of any length are
//   compared exactly (the hex one is turned into decimal digits, never into a machine integer);
//   ids longer than 64 characters, which SMPP does not allow, are compared as the same or not
//   only.
// A crossed match is a guess: two messages whose ids a provider writes in decimal in both places,
// "10" and "16", cross. So the same id is always taken before a crossed one (findMessageId).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace telvora::smpp {

enum class IdMatch { none, crossed, same };

IdMatch matchMessageIds(std::string_view a, std::string_view b);

// Same or crossed.
inline bool sameMessageId(std::string_view a, std::string_view b) {
    return matchMessageIds(a, b) != IdMatch::none;
}

// Which of the ids sent the receipted id names: the only one that is the same; else the only
// one that is crossed. Nothing when none matches, or when two match equally well (a provider
// that reuses ids, or a guess between two): a receipt is never given to a message by a toss.
// Pass every id the receipt may name, those already settled too: a receipt that comes twice
// is then the same as its own message's id, never crossed with another's.
std::optional<std::size_t> findMessageId(std::string_view receipted,
                                         std::span<const std::string> sent);

// The ids sent, searched by findMessageId's rule without comparing the receipted id with each:
// every id is kept under the keys that the ids matching it have too (a number's value turned
// into decimal digits once, when it is added). Kept while the ids sent grow in number.
class MessageIdIndex {
  public:
    // Adds the next id; its position is the number of ids added before it.
    void add(std::string_view id);
    std::size_t size() const { return size_; }

    // The positions, in the order added, of the ids that match best: every one that is the
    // same; else every one that is crossed. None when nothing matches.
    struct Matches {
        IdMatch match = IdMatch::none;
        std::vector<std::size_t> positions;
    };
    Matches matches(std::string_view receipted) const;
    // What findMessageId gives over the ids added, in the order added.
    std::optional<std::size_t> find(std::string_view receipted) const;

  private:
    using Keyed = std::unordered_map<std::string, std::vector<std::size_t>>;
    Keyed same_;      // by the id in lower case, and a number without its leading zeros
    Keyed asHex_;     // a number: by its value read as hex, in decimal digits
    Keyed asDecimal_; // a number of decimal digits: by its digits without leading zeros
    std::size_t size_ = 0;
};

} // namespace telvora::smpp
