// libFuzzer: a deliver_sm's octets, decoded, then read as a receipt, as a reply's text, and
// as parts for the joiner. Its sequence_number chooses how the message is cut into parts. Beyond
// "no crash, no read past a buffer", it checks what the history will rely on:
// - every text that comes out (a receipt's fields, every reason, a reply's text) is valid UTF-8;
// - a receipt's message id is at most 64 characters, and one with no id or no state says why;
//   its id is the same as itself in capitals and with leading zeros, and crossed or the same
//   with its value in decimal, as a machine integer reckons it when it fits one;
// - the index of ids sent finds what a scan of them finds, for ids around the receipt's own
//   (its other cases and zeros, its value in the other base, small numbers that cross, empty
//   and overlong ids, some twice);
// - the joiner never holds more than its bound, under a flood of the message's copies with
//   distinct references too, and hands every reply out once, the oldest first;
// - the message cut into parts, fed in a shuffled order with a part twice, comes back as one
//   whole reply: the texts of its parts, in order.
#include "telvora/smpp/decode.h"
#include "telvora/smpp/fields.h"
#include "telvora/smpp/message_id.h"
#include "telvora/smpp/receipt.h"
#include "telvora/smpp/reply_parts.h"
#include "telvora/smpp/short_message_text.h"
#include "telvora/smpp/user_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace telvora::smpp;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "smpp_receipt_fuzz: %s\n", what);
        std::abort();
    }
}

// Well-formed UTF-8: no stray continuation, no overlong form, no surrogate, nothing past
// U+10FFFF.
bool validUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        std::size_t length = c < 0x80         ? 1
                             : (c >> 5) == 6  ? 2
                             : (c >> 4) == 14 ? 3
                             : (c >> 3) == 30 ? 4
                                              : 0;
        if (length == 0 || text.size() - i < length)
            return false;
        char32_t code = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            unsigned char next = text[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        constexpr char32_t fewest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < fewest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

void requireUtf8(const std::vector<std::string>& texts, const char* what) {
    for (const std::string& text : texts)
        require(validUtf8(text), what);
}

std::size_t characters(std::string_view utf8) {
    return std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; });
}

void checkId(const std::string& id) {
    require(matchMessageIds(id, id) == IdMatch::same, "an id is not the same as itself");
    std::string capitals = id;
    std::transform(capitals.begin(), capitals.end(), capitals.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    require(matchMessageIds(capitals, id) == IdMatch::same, "an id in capitals is another");
    bool hex = std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (!hex)
        return;
    require(matchMessageIds("00" + id, id) == IdMatch::same, "leading zeros made another id");
    std::size_t significant = id.size() - std::min(id.find_first_not_of('0'), id.size());
    if (significant <= 15) {
        std::string decimal = std::to_string(std::strtoull(id.c_str(), nullptr, 16));
        require(matchMessageIds(id, decimal) != IdMatch::none, "hex and its decimal do not match");
        require(matchMessageIds(decimal, id) == matchMessageIds(id, decimal), "not symmetric");
    }
}

std::string inRandomCase(std::string id, std::mt19937& random) {
    for (char& c : id)
        if (random() % 2)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

std::string hexOf(unsigned long long value) {
    char hex[20];
    std::snprintf(hex, sizeof hex, "%llx", value);
    return hex;
}

bool allHex(const std::string& id) {
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// One id near the receipted one, or one that other ids near it cross.
std::string idNear(const std::string& id, std::mt19937& random) {
    std::size_t significant = id.size() - std::min(id.find_first_not_of('0'), id.size());
    bool decimal = !id.empty() &&
                   std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
    switch (random() % 9) {
    case 0:
        return inRandomCase(id, random);
    case 1:
        return std::string(random() % 4, '0') + id;
    case 2: // its value in decimal: crossed
        if (!id.empty() && allHex(id) && significant <= 15)
            return std::to_string(std::strtoull(id.c_str(), nullptr, 16));
        return std::to_string(random() % 100);
    case 3: // its value in hex: crossed
        if (decimal && significant <= 18)
            return inRandomCase(hexOf(std::strtoull(id.c_str(), nullptr, 10)), random);
        return hexOf(random() % 100);
    case 4: // small numbers, which cross one another
        return std::to_string(random() % 40);
    case 5:
        return inRandomCase(hexOf(random() % 300), random);
    case 6:
        return "";
    case 7: // longer than SMPP allows
        return std::string(65 - std::min<std::size_t>(id.size(), 65), '0') + id;
    default:
        return std::to_string(random());
    }
}

// The index and a scan agree on every id near the receipted one, as the receipted id too: the
// same kind of match, the same ids at it, the same one found.
void checkIndex(const std::string& receipted, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::string> sent;
    for (std::size_t count = random() % 12; sent.size() < count;)
        sent.push_back(random() % 5 && !sent.empty() ? idNear(sent[random() % sent.size()], random)
                                                     : idNear(receipted, random));
    MessageIdIndex index;
    for (const std::string& id : sent)
        index.add(id);
    std::vector<std::string> asked = sent;
    asked.push_back(receipted);
    for (const std::string& id : asked) {
        IdMatch best = IdMatch::none;
        for (const std::string& other : sent)
            best = std::max(best, matchMessageIds(id, other));
        std::vector<std::size_t> bestPositions;
        for (std::size_t i = 0; best != IdMatch::none && i < sent.size(); ++i)
            if (matchMessageIds(id, sent[i]) == best)
                bestPositions.push_back(i);
        MessageIdIndex::Matches matches = index.matches(id);
        require(matches.match == best, "the index found another kind of match than a scan");
        require(matches.positions == bestPositions, "the index found other ids than a scan");
        require(index.find(id) == findMessageId(id, sent), "the index found another id");
    }
}

void checkReceipt(const DeliverSm& message, std::uint32_t seed) {
    std::optional<Receipt> receipt = readReceipt(message);
    require(receipt.has_value() == receiptKind(message.esmClass).has_value(),
            "a receipt read by another esm_class");
    if (!receipt)
        return;
    requireUtf8({receipt->messageId, receipt->rawState, receipt->error, receipt->text},
                "a receipt's field is not UTF-8");
    requireUtf8(receipt->problems, "a receipt's reason is not UTF-8");
    require(characters(receipt->messageId) <= 64, "a message id longer than SMPP allows");
    if (receipt->messageId.empty() || (!receipt->state && receipt->rawState.empty()))
        require(!receipt->problems.empty(), "no id or no state, and no reason");
    if (!receipt->state && !receipt->rawState.empty())
        require(!receipt->problems.empty(), "a state not known here, and no reason");
    for (const std::optional<ReceiptTime>& time : {receipt->submitDate, receipt->doneDate})
        require(!time ||
                    (time->month >= 1 && time->month <= 12 && time->day >= 1 && time->day <= 31 &&
                     time->hour <= 23 && time->minute <= 59 && time->second.value_or(0) <= 59),
                "a receipt's time out of its range");
    if (receipt->state)
        require(!plainState(*receipt->state).empty(), "a state without words");
    if (!receipt->messageId.empty())
        checkId(receipt->messageId);
    checkIndex(receipt->messageId, seed);
}

void checkText(const MessageText& text) {
    require(validUtf8(text.text), "a text is not UTF-8");
    requireUtf8(text.problems, "a text's reason is not UTF-8");
    require(text.decoded || text.text.starts_with("[data_coding "), "an undecoded text unnamed");
}

// A part of the message's text under a reference of its own, in the UDH (8 or 16 bits) or in
// sar_ TLVs with message_payload.
DeliverSm partOf(const DeliverSm& message, PartsBy by, std::uint16_t reference, std::uint8_t total,
                 std::uint8_t number, std::span<const std::uint8_t> text) {
    DeliverSm part = message;
    part.tlvs.clear();
    part.shortMessage.clear();
    if (by == PartsBy::sar) {
        part.esmClass &= ~esmUdhIndicator;
        part.tlvs = {sarMsgRefNumTlv(reference), sarTotalSegmentsTlv(total),
                     sarSegmentSeqnumTlv(number),
                     messagePayloadTlv(Octets(text.begin(), text.end()))};
        return part;
    }
    part.esmClass |= esmUdhIndicator;
    if (by == PartsBy::udh8)
        part.shortMessage = {5, 0x00, 3, static_cast<std::uint8_t>(reference), total, number};
    else
        part.shortMessage = {6,
                             0x08,
                             4,
                             static_cast<std::uint8_t>(reference >> 8),
                             static_cast<std::uint8_t>(reference),
                             total,
                             number};
    part.shortMessage.insert(part.shortMessage.end(), text.begin(), text.end());
    return part;
}

void checkReplies(const std::vector<Reply>& replies) {
    for (const Reply& reply : replies) {
        checkText(reply.text);
        require(reply.missing.size() < reply.total, "a reply of no part");
        require((reply.completion == Completion::whole) == reply.missing.empty(),
                "a reply's completion and its missing parts disagree");
    }
}

// The message's text cut into 2 to 9 parts, fed shuffled with one part twice: one whole reply,
// when the last new part comes, the texts of the parts in order.
void checkJoined(const DeliverSm& message, std::uint32_t seed) {
    std::span<const std::uint8_t> text = userData(message).octets;
    std::mt19937 random(seed);
    std::size_t total = 2 + random() % 8;
    std::vector<std::size_t> cuts = {0, text.size()};
    for (std::size_t i = 1; i < total; ++i)
        cuts.push_back(text.empty() ? 0 : random() % (text.size() + 1));
    std::sort(cuts.begin(), cuts.end());
    PartsBy by = static_cast<PartsBy>(random() % 3);
    // A part longer than a short message with its UDH goes in message_payload: all of them do.
    for (std::size_t i = 0; i < total; ++i)
        if (cuts[i + 1] - cuts[i] > longestShortMessage - 7)
            by = PartsBy::sar;
    std::vector<DeliverSm> parts;
    std::string whole;
    for (std::size_t i = 0; i < total; ++i) {
        std::span<const std::uint8_t> slice = text.subspan(cuts[i], cuts[i + 1] - cuts[i]);
        parts.push_back(partOf(message, by, 0x1234, static_cast<std::uint8_t>(total),
                               static_cast<std::uint8_t>(i + 1), slice));
        whole += decodeText(message.dataCoding, slice).text;
    }
    std::vector<std::size_t> order(total);
    for (std::size_t i = 0; i < total; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    std::size_t twice = order[random() % (total - 1)]; // never the last: that one completes
    order.insert(order.begin() + 1 + random() % (total - 1), twice);
    ReplyParts joiner(1000);
    std::vector<Reply> out;
    for (std::size_t i : order) {
        require(out.empty(), "a reply before its last part");
        out = joiner.add(parts[i], 0);
    }
    require(out.size() == 1, "the parts did not make one reply");
    require(out[0].completion == Completion::whole && out[0].total == total, "not whole");
    require(out[0].text.text == whole, "a reply is not its parts' texts in order");
    require(joiner.held() == 0, "a whole reply left parts held");
}

// Enough copies of the message, each the first of two parts under its own reference, to go
// past a joiner's bound (a small one, so that a flood takes few copies): the joiner stays
// under it and hands each copy out once, the oldest first.
void checkFlood(const DeliverSm& message) {
    constexpr std::size_t bound = 2048;
    std::span<const std::uint8_t> text = userData(message).octets;
    std::size_t copies = bound / (ReplyParts::partCost + text.size()) + 2;
    ReplyParts joiner(1000, bound);
    std::size_t out = 0;
    for (std::size_t i = 0; i < copies; ++i) {
        PartsBy by = text.size() > longestShortMessage - 7 ? PartsBy::sar : PartsBy::udh16;
        DeliverSm copy = partOf(message, by, static_cast<std::uint16_t>(i), 2, 1, text);
        std::vector<Reply> replies = joiner.add(copy, i);
        require(joiner.held() <= bound, "the joiner holds more than its bound");
        for (const Reply& reply : replies)
            require(reply.completion == Completion::crowdedOut && reply.firstPartMs == out++,
                    "a flood handed out other than the oldest first");
    }
    require(out > 0, "a flood past the bound handed nothing out");
    out += joiner.due(copies - 1 + 1000).size();
    require(out == copies && joiner.held() == 0, "a flood's replies were not each handed out");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Decoded decoded = decode(std::span<const std::uint8_t>(data, size));
    const DeliverSm* message = std::get_if<DeliverSm>(&decoded.body);
    if (!message)
        return 0;
    checkReceipt(*message, decoded.header.sequenceNumber);
    checkText(messageText(*message));
    ReplyParts joiner(1000);
    std::vector<Reply> replies = joiner.add(*message, 0);
    require(joiner.held() <= ReplyParts::mostHeldByDefault, "the joiner holds more than its bound");
    std::vector<Reply> rest = joiner.takeAll();
    replies.insert(replies.end(), rest.begin(), rest.end());
    require(replies.size() == 1 && joiner.held() == 0, "a message was not handed out once");
    checkReplies(replies);
    checkJoined(*message, decoded.header.sequenceNumber);
    checkFlood(*message);
    return 0;
}
