/*
 * Turns a deliver_sm into a Receipt. readReceipt() decodes the user data, readFields() splits the
 * text once into views by key, and the readers after it each fill their own part of the one
 * Receipt. A field that cannot be read does not stop the others: it adds a line to problems, so a
 * Receipt that comes back may still lack its id or its state.
 */
#include "telvora/smpp/receipt.h"
#include "telvora/smpp/short_message_text.h"
#include "telvora/smpp/tlv.h"
#include "telvora/smpp/user_data.h"

#include <array>
#include <cstddef>
#include <tuple>

namespace telvora::smpp {
namespace {

// The longest message id SMPP allows (fields.h: message_id, without its NUL).
constexpr std::size_t longestId = 64;

struct StateWord {
    std::string_view word;
    ReceiptState state;
};
// The receipt text's stat: words, and message_state's names, which some providers write there.
constexpr StateWord stateWords[] = {
    {"DELIVRD", ReceiptState::delivered},     {"DELIVERED", ReceiptState::delivered},
    {"EXPIRED", ReceiptState::expired},       {"DELETED", ReceiptState::deleted},
    {"UNDELIV", ReceiptState::undeliverable}, {"UNDELIVERABLE", ReceiptState::undeliverable},
    {"ACCEPTD", ReceiptState::accepted},      {"ACCEPTED", ReceiptState::accepted},
    {"UNKNOWN", ReceiptState::unknown},       {"REJECTD", ReceiptState::rejected},
    {"REJECTED", ReceiptState::rejected},     {"ENROUTE", ReceiptState::enroute},
};

// The text's keys; submit date and done date are two words.
enum Key { id, sub, dlvrd, submitDate, doneDate, stat, err, text, keyCount };
// second is empty for a key of one word; valueAfter() then looks for the colon right after first.
struct KeyName {
    Key key;
    std::string_view first;
    std::string_view second;
};
constexpr KeyName keyNames[] = {
    {id, "id", ""},
    {sub, "sub", ""},
    {dlvrd, "dlvrd", ""},
    {submitDate, "submit", "date"},
    {doneDate, "done", "date"},
    {stat, "stat", ""},
    {err, "err", ""},
    {text, "text", ""},
};
using Values = std::array<std::optional<std::string_view>, keyCount>;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// Changes ASCII letters only, whatever the locale; the octets of a UTF-8 character stay as they
// are.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool equalWithoutCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}
std::size_t skip(std::string_view s, std::size_t at, bool (*what)(char)) {
    while (at < s.size() && what(s[at]))
        ++at;
    return at;
}
// at must not be past s.size(), or the unsigned subtraction wraps round and the length test
// passes.
bool startsWith(std::string_view s, std::size_t at, std::string_view word) {
    return s.size() - at >= word.size() && equalWithoutCase(s.substr(at, word.size()), word);
}

// Where the value starts when a key and its colon stand at at.
std::optional<std::size_t> valueAfter(std::string_view s, std::size_t at, const KeyName& key) {
    if (!startsWith(s, at, key.first))
        return std::nullopt;
    at += key.first.size();
    if (!key.second.empty()) {
        at = skip(s, at, [](char c) { return isBlank(c) || c == '_'; });
        if (!startsWith(s, at, key.second))
            return std::nullopt;
        at += key.second.size();
    }
    // The colon is what tells keys apart: "submit date:" also starts with "sub", but no colon
    // follows there, so the sub entry fails and the search goes on to submitDate.
    at = skip(s, at, isBlank);
    if (at == s.size() || s[at] != ':')
        return std::nullopt;
    return skip(s, at + 1, isBlank);
}

// keyAt is where the value of the field before must stop; valueAt is where this field's own value
// starts.
struct Found {
    Key key;
    std::size_t keyAt;
    std::size_t valueAt;
};

std::vector<Found> findKeys(std::string_view s) {
    std::vector<Found> found;
    for (std::size_t at = 0; at < s.size(); ++at) {
        if (isBlank(s[at]) || (at > 0 && !isBlank(s[at - 1])))
            continue;
        for (const KeyName& key : keyNames) {
            if (std::optional<std::size_t> value = valueAfter(s, at, key)) {
                found.push_back({key.key, at, *value});
                // Ends the search, so that "stat:" or "id:" inside the quoted message is never
                // taken for a field.
                if (key.key == text)
                    return found;
                // The loop's ++at brings the search to the value's first character. In "id:
                // stat:DELIVRD" that is a key after a blank, so id is empty and stat is found; in
                // "id:stat:DELIVRD" it follows a colon, so "stat:DELIVRD" is the id's value.
                at = *value - 1;
                break;
            }
        }
    }
    return found;
}

// Each key's value, the first time it comes.
Values readFields(std::string_view s) {
    std::vector<Found> found = findKeys(s);
    Values values;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Found& f = found[i];
        // The next key never starts before this value does, as findKeys() resumes at valueAt; the
        // length below is therefore 0 at least.
        std::size_t end = i + 1 < found.size() ? found[i + 1].keyAt : s.size();
        std::string_view value = s.substr(f.valueAt, end - f.valueAt);
        // Only text keeps its inner blanks. When it is all blanks, find_last_not_of gives npos,
        // and npos + 1 is 0: an empty value.
        if (f.key == text)
            value = value.substr(0, value.find_last_not_of(" \t\r\n") + 1);
        else
            value = value.substr(0, std::min(value.find_first_of(" \t\r\n"), value.size()));
        if (!values[f.key])
            values[f.key] = value;
    }
    return values;
}

// Counts every octet but UTF-8's continuation octets (10xxxxxx), so "é", which is C3 A9, counts
// once.
std::size_t characters(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// A peer's value in a reason: quoted, and cut short when long.
std::string quoted(std::string_view value) {
    constexpr std::size_t most = 24;
    std::size_t cut = 0;
    // Each round takes one whole character, its first octet and then its continuation octets, so
    // the cut never falls inside one and the reason stays valid UTF-8.
    for (std::size_t shown = 0; cut < value.size() && shown < most; ++shown)
        for (++cut; cut < value.size() && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80;)
            ++cut;
    std::string shown = "\"";
    shown += value.substr(0, cut);
    shown += cut < value.size() ? "...\"" : "\"";
    return shown;
}

// The caller makes sure that at + count is within s and that count is at most 9: 999999999 still
// fits an int, ten digits may not.
std::optional<int> digits(std::string_view s, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

int daysIn(int year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Every fourth year is enough for the years readTime() makes, 2000 to 2099: 2000 was a leap
    // year, and 2100 is not reached. month must be 1 to 12, as it indexes the table.
    return month == 2 && year % 4 == 0 ? 29 : days[month - 1];
}

// YYMMDDhhmm or YYMMDDhhmmss, each part in its range.
std::optional<ReceiptTime> readTime(std::string_view s) {
    if (s.size() != 10 && s.size() != 12)
        return std::nullopt;
    std::array<std::optional<int>, 6> part;
    // Ten characters fill five parts and leave part[5], the second, empty; twelve fill all six.
    for (std::size_t i = 0; i < s.size() / 2; ++i)
        if (!(part[i] = digits(s, 2 * i, 2)))
            return std::nullopt;
    ReceiptTime time{2000 + *part[0], *part[1], *part[2], *part[3], *part[4], part[5]};
    // The month is tested before daysIn() uses it as an index. "2402291530" is 15:30 on 29
    // February 2024; "2302291530" is refused, as that February has 28 days.
    if (time.month < 1 || time.month > 12 || time.day < 1 ||
        time.day > daysIn(time.year, time.month) || time.hour > 23 || time.minute > 59 ||
        time.second.value_or(0) > 59)
        return std::nullopt;
    return time;
}

// A count of at most nine digits, leading zeros allowed.
std::optional<unsigned> readCount(std::string_view s) {
    std::size_t first = s.find_first_not_of('0');
    // "000" has no other digit and becomes "0", and "0000000012" becomes "12", so zeros in front
    // do not use up the nine digits. An empty value would become "0" too, which is why s itself is
    // tested next.
    std::string_view significant = first == std::string_view::npos ? "0" : s.substr(first);
    if (s.empty() || significant.size() > 9)
        return std::nullopt;
    std::optional<int> value = digits(significant, 0, significant.size());
    return value ? std::optional<unsigned>(*value) : std::nullopt;
}

std::optional<ReceiptState> stateOfWord(std::string_view word) {
    for (const StateWord& s : stateWords)
        if (equalWithoutCase(s.word, word))
            return s.state;
    return std::nullopt;
}

void readMessageId(const DeliverSm& message, const Values& values, Receipt& receipt) {
    // This local hides the enumerator id, so the key has to be written Key::id below.
    std::string id;
    // An empty TLV counts as missing, and the text's id: is used instead.
    if (std::optional<std::string> tlv = receiptedMessageId(message.tlvs); tlv && !tlv->empty())
        id = decodeText(3, Octets(tlv->begin(), tlv->end())).text;
    else
        id = values[Key::id].value_or("");
    if (id.empty())
        receipt.problems.push_back(
            "no message id: no receipted_message_id, and no id: in the text");
    else if (characters(id) > longestId)
        receipt.problems.push_back("the message id is " + std::to_string(characters(id)) +
                                   " characters; SMPP allows at most 64");
    else
        receipt.messageId = std::move(id);
}

// message_state when it is a state known here; else the text's stat:.
void readState(const DeliverSm& message, const Values& values, Receipt& receipt) {
    if (std::optional<std::uint8_t> state = messageState(message.tlvs)) {
        receipt.rawState = std::to_string(*state);
        // The range is ReceiptState's own, 1 to 8, so the cast below always gives a named state.
        if (*state >= 1 && *state <= 8) {
            receipt.state = static_cast<ReceiptState>(*state);
            return;
        }
        receipt.problems.push_back("message_state " + receipt.rawState + " is no state known here");
    }
    if (!values[stat]) {
        // A rawState already set means that message_state came but was unknown; that problem is
        // recorded, so no second one is added.
        if (receipt.rawState.empty())
            receipt.problems.push_back("no state: no message_state, and no stat: in the text");
        return;
    }
    std::string_view word = *values[stat];
    if (std::optional<ReceiptState> state = stateOfWord(word)) {
        receipt.state = state;
        // The word replaces an unknown number: message_state 9 with "stat:DELIVRD" gives delivered
        // and "DELIVRD", and the problem about the 9 stays. When the word is unknown too, rawState
        // keeps the "9".
        receipt.rawState = word;
        return;
    }
    if (receipt.rawState.empty())
        receipt.rawState = word;
    receipt.problems.push_back("stat: " + quoted(word) + " is no state known here");
}

void readCounts(const Values& values, Receipt& receipt) {
    // Each tuple pairs a key with the receipt field it fills, through a pointer. A missing count
    // is no problem; one that cannot be read leaves its field empty and is reported.
    for (auto [key, name, count] : {std::tuple(sub, "sub:", &receipt.submitted),
                                    std::tuple(dlvrd, "dlvrd:", &receipt.delivered)}) {
        if (!values[key])
            continue;
        if (!(*count = readCount(*values[key])))
            receipt.problems.push_back(std::string(name) + " " + quoted(*values[key]) +
                                       " is no count");
    }
}

void readTimes(const Values& values, Receipt& receipt) {
    for (auto [key, name, time] : {std::tuple(submitDate, "submit date:", &receipt.submitDate),
                                   std::tuple(doneDate, "done date:", &receipt.doneDate)}) {
        if (!values[key])
            continue;
        if (!(*time = readTime(*values[key])))
            receipt.problems.push_back(std::string(name) + " " + quoted(*values[key]) +
                                       " is no time YYMMDDhhmm or YYMMDDhhmmss");
    }
}

} // namespace

std::optional<ReceiptKind> receiptKind(std::uint8_t esmClass) {
    // The mask drops the bits outside the message type, so 0x44, a receipt that also has the user
    // data header flag, is still 0x04.
    switch (esmClass & 0x3C) {
    case 0x04:
        return ReceiptKind::final;
    case 0x08:
        return ReceiptKind::acknowledgement;
    case 0x20:
        return ReceiptKind::intermediate;
    }
    return std::nullopt;
}

std::string_view plainState(ReceiptState state) {
    switch (state) {
    case ReceiptState::enroute:
        return "en route";
    case ReceiptState::delivered:
        return "delivered";
    case ReceiptState::expired:
        return "not delivered: expired";
    case ReceiptState::deleted:
        return "not delivered: deleted";
    case ReceiptState::undeliverable:
        return "not delivered: undeliverable";
    case ReceiptState::accepted:
        return "accepted";
    case ReceiptState::unknown:
        return "unknown";
    case ReceiptState::rejected:
        return "rejected";
    }
    // Reached only by a value that is none of the enumerators, which a cast can produce.
    return "unknown";
}

std::optional<Receipt> readReceipt(const DeliverSm& message) {
    std::optional<ReceiptKind> kind = receiptKind(message.esmClass);
    if (!kind)
        return std::nullopt;
    Receipt receipt;
    receipt.kind = *kind;
    UserData data = userData(message);
    // Assigned, not appended, so it must come before the readers below add their own problems.
    receipt.problems = data.problems;
    // The values are views into body, which must live, unchanged, until the last of them is copied
    // into the receipt.
    std::string body = decodeText(3, data.octets).text;
    Values values = readFields(body);
    readMessageId(message, values, receipt);
    readState(message, values, receipt);
    receipt.error = values[err].value_or("");
    readCounts(values, receipt);
    readTimes(values, receipt);
    receipt.text = values[Key::text].value_or("");
    return receipt;
}

} // namespace telvora::smpp
