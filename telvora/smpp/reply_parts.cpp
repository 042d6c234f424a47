/*
 * Joins the parts of multi-part replies. add() returns a message in one part at once and files any
 * other under its key in waiting_, where its octets stay undecoded. Each entry leaves through
 * handOut(), which decodes and joins the parts, takes the entry's weight off held_ and erases it,
 * whether the set is whole, too much is held, due() finds it late or takeAll() empties the map.
 * held_ therefore stays the sum of the entries' weights, and the arrival number, not the clock,
 * tells which entry is oldest.
 */
#include "telvora/smpp/reply_parts.h"

#include "telvora/smpp/counted.h"

#include <algorithm>

namespace telvora::smpp {
namespace {

std::size_t weightOf(const std::vector<std::string>& problems) {
    std::size_t weight = 0;
    for (const std::string& problem : problems)
        weight += problem.size();
    return weight;
}

// "2-4, 7": the numbers, in order, with runs as ranges.
std::string numberList(const std::vector<std::size_t>& numbers) {
    std::string list;
    for (std::size_t i = 0; i < numbers.size();) {
        // Numbers must be ascending, as handOut() gathers them. For 2, 3, 4, 7 last runs from
        // index 0 to 2 and gives "2-4"; i then jumps to 3 and adds ", 7".
        std::size_t last = i;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1)
            ++last;
        if (!list.empty())
            list += ", ";
        list += std::to_string(numbers[i]);
        if (last > i) {
            list += '-';
            list += std::to_string(numbers[last]);
        }
        i = last + 1;
    }
    return list;
}

// "SMS 2-3 of 5 did not come in time"; crowded says why it went early.
std::string missingProblem(const Reply& reply, const std::string& crowded) {
    std::string parts = "SMS " + numberList(reply.missing) + " of " + std::to_string(reply.total);
    switch (reply.completion) {
    case Completion::whole:
        break;
    case Completion::timedOut:
        return parts + " did not come in time";
    case Completion::crowdedOut:
        return parts + " had not come when " + crowded;
    case Completion::takenAll:
        return parts + " had not come when the parts held were taken";
    }
    return parts + " did not come";
}

} // namespace

std::optional<ReplyParts::Key> ReplyParts::keyOf(const DeliverSm& message) {
    UserData data = userData(message);
    if (!data.part)
        return std::nullopt;
    // The total is part of the key, so a part 1 of 3 and a part 1 of 5 with the same reference go
    // to different replies.
    return Key{message.source.address, message.destination.address, data.part->by,
               data.part->reference, data.part->total};
}

bool ReplyParts::holds(const DeliverSm& part) const {
    std::optional<Key> key = keyOf(part);
    return key && waiting_.contains(*key);
}

std::vector<Reply> ReplyParts::add(const DeliverSm& message, std::uint64_t nowMs) {
    UserData data = userData(message);
    if (!data.part) {
        Reply reply{message.source, message.destination, nowMs};
        reply.text = decodeText(message.dataCoding, data.octets);
        reply.text.problems.insert(reply.text.problems.begin(), data.problems.begin(),
                                   data.problems.end());
        return {reply};
    }
    const PartOf& part = *data.part;
    Key key{message.source.address, message.destination.address, part.by, part.reference,
            part.total};
    // Only the first part sets the addresses, time and arrival number; later ones leave them
    // alone, so they do not lengthen the wait.
    auto [waiting, first] = waiting_.try_emplace(key);
    if (first)
        waiting->second = {message.source, message.destination, nowMs, nextArrival_++};
    std::vector<Reply> out;
    Part kept{message.dataCoding, Octets(data.octets.begin(), data.octets.end()), data.problems};
    // Weighed before kept is moved from. A part of 134 octets without problems weighs 64 + 134 =
    // 198.
    std::size_t weight = partCost + kept.octets.size() + weightOf(kept.problems);
    // A number already there inserts nothing: the first copy stays and its weight is not counted
    // twice.
    if (waiting->second.parts.try_emplace(part.number, std::move(kept)).second) {
        waiting->second.weight += weight;
        held_ += weight;
        if (waiting->second.parts.size() == part.total)
            out.push_back(handOut(waiting, Completion::whole));
    }
    // A reply just completed has left held_ by now, so its last part cannot crowd it out. Here
    // waiting may already be erased and must not be used.
    crowdOut(out);
    return out;
}

void ReplyParts::crowdOut(std::vector<Reply>& out) {
    // A weight of exactly mostHeld_ is still allowed. The reply just added to goes too if it is
    // the oldest.
    while (held_ > mostHeld_ && !waiting_.empty())
        out.push_back(handOut(oldest(), Completion::crowdedOut));
}

std::vector<Reply> ReplyParts::due(std::uint64_t nowMs) {
    // Collected first and handed out afterwards, because handOut() erases; erasing from a std::map
    // leaves the other iterators valid.
    std::vector<Held::iterator> late;
    // A nowMs before the first part would wrap the unsigned difference to a huge wait, so it is
    // ruled out first. With waitMs_ 1000 and a first part at 5000, 6000 is late and 5999 is not.
    for (auto waiting = waiting_.begin(); waiting != waiting_.end(); ++waiting)
        if (nowMs >= waiting->second.firstPartMs && nowMs - waiting->second.firstPartMs >= waitMs_)
            late.push_back(waiting);
    std::sort(late.begin(), late.end(),
              [](auto a, auto b) { return a->second.arrival < b->second.arrival; });
    std::vector<Reply> out;
    for (Held::iterator waiting : late)
        out.push_back(handOut(waiting, Completion::timedOut));
    return out;
}

std::vector<Reply> ReplyParts::takeAll() {
    std::vector<Reply> out;
    while (!waiting_.empty())
        out.push_back(handOut(oldest(), Completion::takenAll));
    return out;
}

// "more than 64 KiB of parts were held".
std::string ReplyParts::crowdedWords() const {
    // 65536 reads "64 KiB"; a limit such as 1000, no multiple of 1024, is told in octets.
    std::string most = mostHeld_ % 1024 == 0 ? std::to_string(mostHeld_ / 1024) + " KiB"
                                             : counted(mostHeld_, "octet");
    return "more than " + most + " of parts were held";
}

ReplyParts::Held::iterator ReplyParts::oldest() {
    // The map is sorted by key, so the lowest arrival number takes a full scan.
    return std::min_element(waiting_.begin(), waiting_.end(), [](const auto& a, const auto& b) {
        return a.second.arrival < b.second.arrival;
    });
}

Reply ReplyParts::handOut(Held::iterator waiting, Completion completion) {
    Waiting& w = waiting->second;
    Reply reply{w.source, w.destination, w.firstPartMs, waiting->first.total, {}, completion};
    // The counter is wider than the octet that holds the total: at a total of 255 an 8-bit one
    // would wrap to 0 and never end the loop.
    for (std::size_t number = 1; number <= reply.total; ++number) {
        auto part = w.parts.find(static_cast<std::uint8_t>(number));
        if (part == w.parts.end()) {
            reply.missing.push_back(number);
            continue;
        }
        MessageText text = decodeText(part->second.dataCoding, part->second.octets);
        reply.text.text += text.text;
        // One part that could not be decoded marks the whole reply as not decoded.
        reply.text.decoded = reply.text.decoded && text.decoded;
        std::vector<std::string> problems = part->second.problems;
        problems.insert(problems.end(), text.problems.begin(), text.problems.end());
        for (const std::string& problem : problems)
            reply.text.problems.push_back("SMS " + std::to_string(number) + ": " + problem);
    }
    if (!reply.missing.empty())
        reply.text.problems.push_back(missingProblem(reply, crowdedWords()));
    // w refers into the entry, so its weight is read before the erase.
    held_ -= w.weight;
    waiting_.erase(waiting);
    return reply;
}

} // namespace telvora::smpp
