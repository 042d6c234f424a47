// Replies that come in several parts, joined: each part found by its UDH's concatenation
// element or its sar_ TLVs (user_data.h), and the parts of one reply known by their sender,
// their destination, their reference (and how it came: an 8-bit or a 16-bit one in the UDH, or
// sar_msg_ref_num) and their total. A reply is handed out when its last part comes; one that
// does not complete, after waitMs from its first part, as what came; and when the parts held
// weigh more than mostHeld, the oldest incomplete ones are handed out at once. The joiner has no
// clock: the time comes with each call, in milliseconds.
#pragma once

#include "telvora/smpp/message.h"
#include "telvora/smpp/short_message_text.h"
#include "telvora/smpp/user_data.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace telvora::smpp {

// How a reply came to be handed out.
enum class Completion {
    whole,      // every part came
    timedOut,   // waitMs went by after its first part
    crowdedOut, // the parts held weighed more than mostHeld, and it was the oldest
    takenAll,   // its owner took every reply held (takeAll)
};

struct Reply {
    Address source;
    Address destination;
    std::uint64_t firstPartMs = 0;    // when its first part came
    std::size_t total = 1;            // the parts it has: 1 for a reply in one
    std::vector<std::size_t> missing; // the numbers (1 to total) of the parts that did not come
    Completion completion = Completion::whole;
    // The texts of the parts that came, in their order, each decoded by its own data_coding.
    // Its problems: each part's ("SMS 2: ..."), then which parts are missing, and why.
    MessageText text;
    bool operator==(const Reply&) const = default;
};

class ReplyParts {
  public:
    // What the held parts may weigh in all, by default: their user data's octets, and partCost
    // each for its keeping.
    static constexpr std::size_t mostHeldByDefault = 64 * 1024;
    static constexpr std::size_t partCost = 64;

    explicit ReplyParts(std::uint64_t waitMs, std::size_t mostHeld = mostHeldByDefault)
        : waitMs_(waitMs), mostHeld_(mostHeld) {}

    // Takes a deliver_sm that is no receipt (receipt.h). Returns what is now to hand out: the
    // reply itself when it is in one part; the reply whose last part it is; then the oldest
    // incomplete replies when too much is held. A part that came already is passed over.
    std::vector<Reply> add(const DeliverSm& message, std::uint64_t nowMs);
    // The incomplete replies whose first part came waitMs ago or longer, oldest first.
    std::vector<Reply> due(std::uint64_t nowMs);
    // Every incomplete reply, oldest first, as when the session's owner ends.
    std::vector<Reply> takeAll();

    // Whether the reply that a part in several parts belongs to is held, not handed out yet: its
    // owner answers each part's deliver_sm once the reply is recorded.
    bool holds(const DeliverSm& part) const;

    // What the held parts weigh now.
    std::size_t held() const { return held_; }

  private:
    struct Key {
        std::string source;
        std::string destination;
        PartsBy by;
        std::uint16_t reference;
        std::uint8_t total;
        auto operator<=>(const Key&) const = default;
    };
    struct Part {
        std::uint8_t dataCoding = 0;
        Octets octets;
        std::vector<std::string> problems;
    };
    struct Waiting {
        Address source;
        Address destination;
        std::uint64_t firstPartMs = 0;
        std::uint64_t arrival = 0; // the order the first parts came in
        std::size_t weight = 0;
        std::map<std::uint8_t, Part> parts; // by number
    };
    using Held = std::map<Key, Waiting>;

    static std::optional<Key> keyOf(const DeliverSm& message);
    Held::iterator oldest(); // of a non-empty waiting_
    Reply handOut(Held::iterator waiting, Completion completion);
    void crowdOut(std::vector<Reply>& out);
    std::string crowdedWords() const;

    std::uint64_t waitMs_;
    std::size_t mostHeld_;
    Held waiting_;
    std::size_t held_ = 0;
    std::uint64_t nextArrival_ = 0;
};

} // namespace telvora::smpp
