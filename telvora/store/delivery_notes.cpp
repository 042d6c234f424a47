/*
 * Writes the hidden notes of sent ids and recorded receipts, reads them back, and keeps them in
 * memory between writes. Numbers, ids, states and errs are escaped, so that none of their bytes
 * can pass for a note's own blanks, colons or brackets, and the readers refuse a line that does
 * not fit the form. DeliveryNotes::update compares the bytes before its last stop with the file:
 * if they agree, readFrom goes on from there, otherwise the lists are emptied and it starts at
 * byte 0. It hands each finished line to take, which tries both readers.
 */
#include "telvora/store/delivery_notes.h"
#include "telvora/store/line_feed_scan.h"

#include <algorithm>

namespace telvora {
namespace {

constexpr std::string_view idsPrefix = "[ids to ", receiptPrefix = "[receipt recorded: ";
// Kept before where a read stopped, to tell a file that only grew from one changed.
constexpr size_t tailKept = 32;
// A note is shorter (255 ids of 64 characters, each byte escaped, fit); longer lines are none.
constexpr size_t longestNote = 64 * 1024;

bool plain(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
           c == '_' || c == '-' || c == '+';
}

// For example "A/1" becomes "A%2F1", "" becomes "-" and "-" becomes "%2D"; a "-" within a longer
// field stays as it is.
std::string escaped(std::string_view field) {
    if (field.empty())
        return "-";
    if (field == "-")
        return "%2D";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : field) {
        if (plain(c)) {
            out += c;
            continue;
        }
        // Where char is signed, a byte from 0x80 up would be negative and its shift would index
        // before hex.
        auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1; // escaped() writes capitals only
}

std::optional<std::string> unescaped(std::string_view field) {
    if (field == "-")
        return std::string();
    if (field.empty())
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (plain(field[i])) {
            out += field[i];
            continue;
        }
        // Both digits must be there: "%41" gives 4 * 16 + 1 = 65, "A", while "%4" makes the whole
        // field unreadable.
        if (field[i] != '%' || i + 2 >= field.size() || hexDigit(field[i + 1]) < 0 ||
            hexDigit(field[i + 2]) < 0)
            return std::nullopt;
        out += static_cast<char>(hexDigit(field[i + 1]) * 16 + hexDigit(field[i + 2]));
        i += 2;
    }
    return out;
}

// The blank-separated words of a text; an empty word (two blanks) makes it no list.
std::optional<std::vector<std::string_view>> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    for (size_t at = 0;;) {
        size_t blank = text.find(' ', at);
        // At the last word blank is npos, and substr cuts the oversized length at the text's end.
        std::string_view word = text.substr(at, blank - at);
        if (word.empty())
            return std::nullopt;
        words.push_back(word);
        if (blank == std::string_view::npos)
            return words;
        at = blank + 1;
    }
}

// In the order of ReceiptKind's values, which serve as the index in both directions. The words
// stand in existing files, so a changed one would make their notes unreadable.
constexpr std::string_view kindWords[] = {"final", "acknowledgement", "intermediate"};

std::optional<smpp::ReceiptKind> kindOfWord(std::string_view word) {
    for (size_t i = 0; i < std::size(kindWords); ++i)
        if (word == kindWords[i])
            return static_cast<smpp::ReceiptKind>(i);
    return std::nullopt;
}

} // namespace

std::string messageStart(std::string_view text) {
    size_t at = 0;
    for (size_t characters = 0; at < text.size(); ++at) {
        // In UTF-8 a byte of the form 10xxxxxx continues a character, so only the others are
        // counted.
        bool starts = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        // True at the first byte of character 31, which is where the cut falls. A text of exactly
        // 30 characters runs to its end and gets no "...".
        if (starts && characters++ == messageStartCharacters)
            break;
    }
    if (at == text.size())
        return std::string(text);
    return std::string(text.substr(0, at)) + "...";
}

std::string idsNote(const SentIds& sent) {
    std::string note = std::string(idsPrefix) + escaped(sent.number) + ":";
    for (const std::string& id : sent.partIds)
        note.append(" ").append(escaped(id));
    return note.append("] \"").append(sent.start).append("\"");
}

std::optional<SentIds> readIdsNote(std::string_view line) {
    if (!line.starts_with(idsPrefix) || !line.ends_with('"'))
        return std::nullopt;
    line.remove_prefix(idsPrefix.size());
    // The first match is the note's own, even when the message's start holds the same characters,
    // because no escaped field can contain a bracket or a quote.
    size_t close = line.find("] \"");
    // The quote that ends the line must be a second one, not the opening quote again.
    if (close == std::string_view::npos || close + 3 > line.size() - 1)
        return std::nullopt;
    std::string_view head = line.substr(0, close);
    size_t colon = head.find(": ");
    if (colon == std::string_view::npos)
        return std::nullopt;
    auto number = unescaped(head.substr(0, colon));
    auto ids = wordsOf(head.substr(colon + 2));
    if (!number || number->empty() || !ids)
        return std::nullopt;
    // In `A: B] "Hi"` close is 4 and the size 10, so the start is the 10 - 4 - 4 = 2 characters
    // from 7 on.
    SentIds sent{*number, std::string(line.substr(close + 3, line.size() - close - 4)), {}};
    // A "-" becomes an empty id and keeps its place, so that the ids after it still belong to the
    // right SMS.
    for (std::string_view word : *ids) {
        auto id = unescaped(word);
        if (!id)
            return std::nullopt;
        sent.partIds.push_back(*id);
    }
    return sent;
}

ReceiptKey keyOf(const smpp::Receipt& receipt) {
    return {receipt.messageId, receipt.kind, receipt.rawState, receipt.error, receipt.state};
}

std::string receiptNote(const ReceiptKey& key) {
    std::string state = key.state ? std::to_string(static_cast<int>(*key.state)) : "-";
    return std::string(receiptPrefix) + escaped(key.messageId) + " " +
           std::string(kindWords[static_cast<size_t>(key.kind)]) + " " + escaped(key.rawState) +
           " " + escaped(key.error) + " " + state + "]";
}

std::optional<ReceiptKey> readReceiptNote(std::string_view line) {
    if (!line.starts_with(receiptPrefix) || !line.ends_with(']'))
        return std::nullopt;
    auto words = wordsOf(line.substr(receiptPrefix.size(), line.size() - receiptPrefix.size() - 1));
    if (!words || words->size() != 5)
        return std::nullopt;
    auto id = unescaped((*words)[0]);
    auto kind = kindOfWord((*words)[1]);
    auto raw = unescaped((*words)[2]);
    auto error = unescaped((*words)[3]);
    std::string_view state = (*words)[4];
    if (!id || !kind || !raw || !error)
        return std::nullopt;
    ReceiptKey key{*id, *kind, *raw, *error, std::nullopt};
    // Only one digit from 1 to 8 is cast to a state; anything else but "-" refuses the note.
    if (state.size() == 1 && state[0] >= '1' && state[0] <= '8')
        key.state = static_cast<smpp::ReceiptState>(state[0] - '0');
    else if (state != "-")
        return std::nullopt;
    return key;
}

bool DeliveryNotes::update(HistoryFile& file, uint64_t size) {
    if (onlyGrew(file, size))
        return readFrom(file, readTo_, size);
    sent_.clear();
    receipts_.clear();
    // readTo_ and tail_ are reset together, as onlyGrew subtracts the tail's length from readTo_
    // and must not go below 0.
    readTo_ = 0;
    tail_.clear();
    return readFrom(file, 0, size);
}

bool DeliveryNotes::onlyGrew(HistoryFile& file, uint64_t size) {
    if (size < readTo_)
        return false;
    std::string now(tail_.size(), '\0');
    if (!file.readAt(readTo_ - tail_.size(), now.data(), now.size()))
        return false;
    // A hidden line's CR is a blank, a shown one's blank a CR: the store's writes in place.
    auto same = [](char a, char b) {
        return a == b || (a == '\r' && b == ' ') || (a == ' ' && b == '\r');
    };
    return std::equal(now.begin(), now.end(), tail_.begin(), same);
}

bool DeliveryNotes::readFrom(HistoryFile& file, uint64_t from, uint64_t size) {
    constexpr size_t chunk = 64 * 1024;
    std::vector<char> buffer(chunk);
    std::string line; // the line being read, across chunks
    bool tooLong = false;
    uint64_t lineStart = from;
    lastRead_ = size - from;
    for (uint64_t at = from; at < size;) {
        size_t length = static_cast<size_t>(std::min<uint64_t>(chunk, size - at));
        if (!file.readAt(at, buffer.data(), length))
            return false;
        const char* p = buffer.data();
        const char* end = p + length;
        while (p < end) {
            const char* lf = nextLineFeed(p, end);
            if (!tooLong)
                line.append(p, lf);
            // Once a line is too long nothing more is appended until its LF, so a file without
            // line feeds cannot fill the memory.
            tooLong = tooLong || line.size() > longestNote;
            // No LF in the rest of the chunk: the line stays as it is and the next chunk continues
            // it.
            if (lf == end)
                break;
            if (!tooLong)
                take(line);
            line.clear();
            tooLong = false;
            // With a chunk read at 65536 and the LF at its offset 9, the next line starts at
            // 65546.
            lineStart = at + static_cast<uint64_t>(lf - buffer.data()) + 1;
            p = lf + 1;
        }
        at += length;
    }
    // The start of the unfinished line, not size: a last line still without its LF is read whole
    // by the next update.
    readTo_ = lineStart;
    size_t kept = static_cast<size_t>(std::min<uint64_t>(tailKept, readTo_));
    tail_.assign(kept, '\0');
    return file.readAt(readTo_ - kept, tail_.data(), kept);
}

void DeliveryNotes::take(std::string_view line) {
    if (line.ends_with('\r'))
        return; // a line that shows: no note
    // A hidden line that is neither note is passed over and does not fail the update.
    if (auto sent = readIdsNote(line))
        sent_.push_back(std::move(*sent));
    else if (auto key = readReceiptNote(line))
        receipts_.push_back(std::move(*key));
}

} // namespace telvora
