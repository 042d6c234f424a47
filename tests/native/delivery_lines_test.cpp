// The history's delivery notes and lines (telvora/store/delivery_notes.h, delivery_lines.h):
// notes written and read back whatever bytes an id holds, never read as what they are not; the
// notes of a file read as it grows; receipts matched to their messages (hex, decimal, leading
// zeros, running or settled), told again, unmatched or unreadable; and a reply's text.
#include "telvora/store/delivery_lines.h"
#include "telvora/store/delivery_notes.h"
#include "telvora/store/history_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace telvora;
using smpp::Receipt;
using smpp::ReceiptKind;
using smpp::ReceiptState;

// Notes -------------------------------------------------------------------------------------

struct IdsCase {
    // Becomes part of the test's name through the suite's name lambda, so it must be unique in its
    // table and hold nothing but letters, digits and underscores, as gtest requires.
    const char* name;
    SentIds sent;
    // The exact bytes expected on disk. Comparing with a literal, besides the round trip, catches
    // a change of format that writer and reader make together and that would leave existing notes
    // unreadable.
    std::string note;
};

// An SMS without an id is written as "-", so a real id "-" has to become %2D, and "%" itself %25.
// Ids are escaped byte by byte: the two bytes of "\xC3\xA9" give %C3%A9. The message text is not
// escaped: its quotes and "]" stand as they are, which works because a "]" within an id is written
// %5D and the text runs to the line's last quote.
const IdsCase idsCases[] = {
    {"plain",
     {"+40700000002", "Hello", {"0ABC01", "0ABC02", ""}},
     "[ids to +40700000002: 0ABC01 0ABC02 -] \"Hello\""},
    {"what_would_break_the_format_escaped",
     {"+40700000002", "a \"quoted\"] \"text", {"a b", "x]y", "-", "%", "\xC3\xA9", "\r\n"}},
     "[ids to +40700000002: a%20b x%5Dy %2D %25 %C3%A9 %0D%0A] \"a \"quoted\"] \"text\""},
    {"an_empty_text", {"+1", "", {"7"}}, "[ids to +1: 7] \"\""},
    {"a_text_ending_in_a_blank", {"+1", "ends ", {"7"}}, "[ids to +1: 7] \"ends \""},
};

class IdsNotes : public ::testing::TestWithParam<IdsCase> {};

// One note is checked from both sides: it must read back as the same SentIds, and none of the
// other readers of hidden lines may take it for theirs.
TEST_P(IdsNotes, AreWrittenAsOneHiddenLineAndReadBack) {
    const IdsCase& c = GetParam();
    std::string note = idsNote(c.sent);
    EXPECT_EQ(note, c.note);
    // The ids of the second case hold "\r\n"; unescaped, they would split the note into two lines.
    EXPECT_EQ(note.find_first_of("\r\n"), std::string::npos);
    // The text "ends " shows why the closing quote matters: the blank is the text's last character
    // but not the line's.
    EXPECT_FALSE(note.ends_with(' ')) << "a hidden line ending in a blank is a settling outcome";
    EXPECT_FALSE(settlingDistance(note));
    EXPECT_FALSE(readReceiptNote(note));
    EXPECT_EQ(readIdsNote(note), c.sent);
}
INSTANTIATE_TEST_SUITE_P(Notes, IdsNotes, ::testing::ValuesIn(idsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiptNotes, AreWrittenAsOneHiddenLineAndReadBack) {
    // The values range over what a field can be: filled, empty, absent, and equal to one of the
    // format's own signs.
    const ReceiptKey keys[] = {
        {"0ABC01", ReceiptKind::final, "DELIVRD", "000", ReceiptState::delivered},
        {"a b]", ReceiptKind::intermediate, "", "", std::nullopt},
        {"-", ReceiptKind::acknowledgement, "9", "%", std::nullopt},
        {"7", ReceiptKind::final, "REJECTD", "0A1", ReceiptState::rejected},
    };
    // The fields are id, kind, raw state, error and state number, parted by blanks. An empty field
    // and an absent state are both written "-", so the second key ends in "- - -", while the id
    // "-" of the third is escaped to %2D. Delivered is written as 2 and rejected as 8.
    const char* notes[] = {
        "[receipt recorded: 0ABC01 final DELIVRD 000 2]",
        "[receipt recorded: a%20b%5D intermediate - - -]",
        "[receipt recorded: %2D acknowledgement 9 %25 -]",
        "[receipt recorded: 7 final REJECTD 0A1 8]",
    };
    // Keys and notes are paired by position, so a key added to one array needs its note at the
    // same place in the other.
    for (size_t i = 0; i < std::size(keys); ++i) {
        std::string note = receiptNote(keys[i]);
        EXPECT_EQ(note, notes[i]);
        EXPECT_FALSE(note.ends_with(' '));
        EXPECT_FALSE(settlingDistance(note));
        EXPECT_FALSE(readIdsNote(note));
        EXPECT_EQ(readReceiptNote(note), keys[i]) << note;
    }
}

// A damaged note has to be dropped whole: half of one could tie a receipt to the wrong message or
// hide a receipt as already recorded.
TEST(Notes, DamagedOnesAreNone) {
    // The receipt lines fail on a missing "]", a field too many, an unknown kind ("later") and a
    // state number that is refused (9). The last line holds a complete note, but after other text:
    // a note counts just at the start of its line.
    const char* damaged[] = {
        "[ids to +1: 7] \"cut",    // cut before its end
        "[ids to +1: 7",           // cut in its ids
        "[ids to +1:  7] \"x\"",   // an empty id
        "[ids to : 7] \"x\"",      // no number
        "[ids to +1: 7%2] \"x\"",  // an escape cut short
        "[ids to +1: 7%zz] \"x\"", // no escape
        "[receipt recorded: 7 final DELIVRD 000",
        "[receipt recorded: 7 final DELIVRD 000 2 extra]",
        "[receipt recorded: 7 later DELIVRD 000 2]",
        "[receipt recorded: 7 final DELIVRD 000 9]",
        "2027-01-03 12:00:05, to +1, [ids to +1: 7] \"x\"",
    };
    // Both readers get each line, so a damaged note of one kind must not pass as the other kind
    // either.
    for (const char* line : damaged) {
        EXPECT_FALSE(readIdsNote(line)) << line;
        EXPECT_FALSE(readReceiptNote(line)) << line;
    }
}

TEST(Notes, AMessagesStartIsItsFirst30CharactersCutWhereOneStarts) {
    EXPECT_EQ(messageStart("Hello"), "Hello");
    EXPECT_EQ(messageStart(std::string(30, 'a')), std::string(30, 'a'));
    // Thirty characters fit as they are, and the dots come with the 31st. A cut start is therefore
    // up to three bytes longer than the 30 characters it keeps.
    EXPECT_EQ(messageStart(std::string(31, 'a')), std::string(30, 'a') + "...");
    std::string accents; // 31 two-byte characters
    for (int i = 0; i < 31; ++i)
        accents += "\xC3\xA9";
    // Characters are counted, not bytes: 30 characters of two bytes are 60 bytes. A cut at byte 30
    // would keep 15 of them, and with an odd offset it would split one.
    EXPECT_EQ(messageStart(accents), accents.substr(0, 60) + "...");
    // The four-byte character counts as one, which leaves room for 29 of the 30 b's.
    EXPECT_EQ(messageStart("\xF0\x9F\x98\x80" + std::string(30, 'b')),
              "\xF0\x9F\x98\x80" + std::string(29, 'b') + "...");
}

// The notes of a file as it grows ---------------------------------------------------------------

class MemoryFile : public HistoryFile {
  public:
    std::string bytes;
    uint64_t read = 0; // bytes read in all
    bool readAt(uint64_t position, char* buffer, size_t size) override {
        // The position is checked first, so the subtraction cannot wrap below zero. With 10 bytes,
        // a read of 3 at position 8 is refused, since 3 is more than the 2 that are left; nothing
        // is copied then.
        if (position > bytes.size() || size > bytes.size() - position)
            return false;
        std::copy_n(bytes.data() + position, size, buffer);
        read += size;
        return true;
    }
    bool pendingLineHeld(uint64_t) override { return false; }
};

TEST(DeliveryNotesOfAFile, ReadsOnlyWhatTheFileGrewByAndAllAgainWhenItChanged) {
    const SentIds first{"+1", "one", {"A1"}}, second{"+2", "two", {"B1", "B2"}};
    const ReceiptKey key{"A1", ReceiptKind::final, "DELIVRD", "000", ReceiptState::delivered};
    MemoryFile file;
    // A line ending in "\n" alone is hidden, one ending in "\r\n" shows. The last line is a
    // well-formed note, yet it shows, so of the two notes here just the first may be found.
    file.bytes = "2027-01-03 12:00:05, to +1, one  [1 SMS]\r\n" + idsNote(first) + "\n" +
                 "a shown [ids to +9: 9] \"not a note\"\r\n" + idsNote({"+9", "shown", {"9"}}) +
                 "\r\n";
    DeliveryNotes notes;
    ASSERT_TRUE(notes.update(file, file.bytes.size()));
    EXPECT_EQ(notes.sent(), std::vector<SentIds>{first}) << "a line that shows is no note";

    // Grown: a pending line hidden in place (its CR a blank), a note and an unfinished line.
    const size_t before = file.bytes.size();
    // The last two bytes are "\r\n", so this is the CR. It lies before the old end, and the change
    // must not pass for a changed file: the next update still has to read no more than the growth.
    file.bytes[before - 2] = ' ';
    file.bytes += receiptNote(key) + "\n" + idsNote(second) + "\n" + "[ids to +3: C";
    ASSERT_TRUE(notes.update(file, file.bytes.size()));
    EXPECT_EQ(notes.lastRead(), file.bytes.size() - before) << "the file was read again whole";
    // Neither the +9 line, hidden since it was read, nor the +3 line, which has no line end yet,
    // may appear here.
    EXPECT_EQ(notes.sent(), (std::vector<SentIds>{first, second}));
    EXPECT_EQ(notes.receipts(), std::vector<ReceiptKey>{key});

    // The unfinished line, finished, is read from its start.
    file.bytes += "1] \"three\"\n";
    ASSERT_TRUE(notes.update(file, file.bytes.size()));
    ASSERT_EQ(notes.sent().size(), 3u);
    // The id was cut between two updates, "C" in one and "1" in the other. Reading on from the old
    // end would have seen just the tail of the note.
    EXPECT_EQ(notes.sent()[2], (SentIds{"+3", "three", {"C1"}}));

    // Changed before its end (its older lines cut, restored from a copy): read whole again.
    file.bytes = idsNote(second) + "\n" + std::string(40, 'x') + "\r\n" + idsNote(first) + "\n";
    // The file is now shorter than at the last update, so what was read of it before no longer
    // holds.
    ASSERT_TRUE(notes.update(file, file.bytes.size()));
    EXPECT_EQ(notes.lastRead(), file.bytes.size());
    // The order is that of the new file, with second before first, which shows that the old list
    // was replaced and not added to.
    EXPECT_EQ(notes.sent(), (std::vector<SentIds>{second, first}));
    // The receipt's note is not in the new bytes. Kept from before, it would make that receipt a
    // duplicate although the file has no record of it.
    EXPECT_TRUE(notes.receipts().empty());
}

// Receipts --------------------------------------------------------------------------------------

Receipt receiptOf(std::string id, ReceiptState state, std::string raw = "", std::string err = "") {
    Receipt r;
    r.messageId = std::move(id);
    r.state = state;
    // Without a raw state the number of the state stands in, such as "2" for delivered. The raw
    // state is part of the key that tells duplicates, so "2" and "DELIVRD" make two different
    // receipts.
    r.rawState = raw.empty() ? std::to_string(static_cast<int>(state)) : raw;
    r.error = std::move(err);
    r.doneDate = smpp::ReceiptTime{2027, 1, 3, 12, 0};
    return r;
}

constexpr const char* stamp = "2027-01-03 12:00:05";

struct ReceiptCase {
    const char* name;
    Receipt receipt;
    std::string line;
};

// The first message went out as three SMS with hexadecimal ids, the second has an id with leading
// zeros, and the third has one SMS that got no id. That empty id must not match a receipt whose
// own id is empty.
const std::vector<SentIds> onDisk = {
    {"+40700000002", "Hello wor...", {"0ABC0001", "0ABC0002", "0ABC0003"}},
    {"+40700000003", "Short", {"00042"}},
    {"+40700000004", "Refused", {""}},
};

Receipt withoutDate(Receipt r) {
    r.doneDate.reset();
    return r;
}

Receipt unreadable() {
    Receipt r;
    r.problems = {"no message id: no receipted_message_id, and no id: in the text",
                  "no state: no message_state, and no stat: in the text"};
    return r;
}

Receipt unknownState() {
    Receipt r;
    r.messageId = "42";
    r.rawState = "WEIRD";
    r.problems = {"stat: \"WEIRD\" is no state known here"};
    return r;
}

Receipt intermediate() {
    Receipt r = withoutDate(receiptOf("42", ReceiptState::enroute));
    r.kind = ReceiptKind::intermediate;
    return r;
}

// The id 180092929 is 0x0ABC0001 in decimal, so it names the first SMS of three. "abc0003" finds
// the third despite its case and missing zero, and "42" finds "00042". A message of one SMS gets
// no "[SMS n of m]", and a receipt without a done date no "[at ...]".
const ReceiptCase receiptCases[] = {
    {"the_same_id", receiptOf("0ABC0002", ReceiptState::delivered),
     "2027-01-03 12:00:05, receipt for +40700000002, \"Hello wor...\": delivered  [at "
     "2027-01-03 12:00]  [SMS 2 of 3]"},
    {"decimal_for_hex_lower_case", receiptOf("180092929", ReceiptState::delivered),
     "2027-01-03 12:00:05, receipt for +40700000002, \"Hello wor...\": delivered  [at "
     "2027-01-03 12:00]  [SMS 1 of 3]"},
    {"leading_zeros_and_case", receiptOf("abc0003", ReceiptState::delivered),
     "2027-01-03 12:00:05, receipt for +40700000002, \"Hello wor...\": delivered  [at "
     "2027-01-03 12:00]  [SMS 3 of 3]"},
    {"one_sms_without_leading_zeros", withoutDate(receiptOf("42", ReceiptState::delivered)),
     "2027-01-03 12:00:05, receipt for +40700000003, \"Short\": delivered"},
    {"not_delivered_with_its_err", receiptOf("42", ReceiptState::expired, "EXPIRED", "012"),
     "2027-01-03 12:00:05, receipt for +40700000003, \"Short\": not delivered: expired (err "
     "012)  [at 2027-01-03 12:00]"},
    {"an_intermediate_notification", intermediate(),
     "2027-01-03 12:00:05, receipt for +40700000003, \"Short\": en route  [an intermediate "
     "notification]"},
    {"unmatched", receiptOf("FFFF", ReceiptState::delivered),
     "2027-01-03 12:00:05, receipt from +491701234567, message id FFFF: delivered  [at "
     "2027-01-03 12:00]  [matches no message sent from here]"},
    {"unreadable", unreadable(),
     "2027-01-03 12:00:05, receipt from +491701234567, without a message id: no state  [not "
     "read: no message id: no receipted_message_id, and no id: in the text; no state: no "
     "message_state, and no stat: in the text]"},
    {"an_unknown_state", unknownState(),
     "2027-01-03 12:00:05, receipt for +40700000003, \"Short\": state \"WEIRD\"  [not read: "
     "stat: \"WEIRD\" is no state known here]"},
};

class ReceiptLinesOf : public ::testing::TestWithParam<ReceiptCase> {};

TEST_P(ReceiptLinesOf, NameTheMessageAndTheState) {
    // Built anew for each case with no receipts recorded: "42" comes in several cases, and none
    // may count as a repeat of another.
    DeliveryLines lines({}, onDisk, {});
    // The sender's number shows up just in lines that name no message; a matched receipt names the
    // message's recipient instead.
    auto got = lines.receipt(GetParam().receipt, "+491701234567", stamp);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->line, GetParam().line);
    // The id alone decides whether there is a note: an unmatched receipt or one with an unknown
    // state is still recorded, so that it is known when it comes again.
    EXPECT_EQ(got->note.has_value(), !GetParam().receipt.messageId.empty());
}
INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptLinesOf, ::testing::ValuesIn(receiptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiptLines, TheSameReceiptAgainIsADuplicateInTheFileAndInOneWrite) {
    Receipt delivered = receiptOf("0ABC0001", ReceiptState::delivered, "DELIVRD", "000");
    const std::vector<ReceiptKey> recorded = {keyOf(delivered)};
    DeliveryLines inFile({}, onDisk, recorded);
    EXPECT_FALSE(inFile.receipt(delivered, "+4917", stamp));

    // Nothing is recorded on disk here, so the second refusal below rests on what this object
    // remembers from its own first call.
    DeliveryLines oneWrite({}, onDisk, {});
    auto first = oneWrite.receipt(delivered, "+4917", stamp);
    ASSERT_TRUE(first && first->note);
    EXPECT_EQ(readReceiptNote(*first->note), keyOf(delivered));
    EXPECT_FALSE(oneWrite.receipt(delivered, "+4917", stamp));
    // Another receipt of the same SMS (another state, another err) is not the same one.
    EXPECT_TRUE(oneWrite.receipt(receiptOf("0ABC0001", ReceiptState::delivered, "DELIVRD", "001"),
                                 "+4917", stamp));
    // Receipts without an id cannot be told apart: each gets its line.
    EXPECT_TRUE(oneWrite.receipt(unreadable(), "+4917", stamp));
    // Nothing was remembered from the call before, since a receipt without an id has no note.
    EXPECT_TRUE(oneWrite.receipt(unreadable(), "+4917", stamp));
}

TEST(ReceiptLines, SayAllAreDeliveredOnceEachSmsHasADeliveredReceipt) {
    // The first in the file already (written in decimal), the second not delivered yet.
    const std::vector<ReceiptKey> recorded = {
        keyOf(receiptOf("180092929", ReceiptState::delivered)),
        keyOf(receiptOf("0ABC0002", ReceiptState::enroute)),
    };
    DeliveryLines lines({}, onDisk, recorded);
    // The second SMS has so far just an en route receipt, which does not count towards all being
    // delivered.
    auto third = lines.receipt(receiptOf("0ABC0003", ReceiptState::delivered), "+4917", stamp);
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->line.ends_with("delivered]")) << third->line;
    // This completes the three from three sources: the first from the recorded receipts, by its
    // decimal id, the third from the call above, and the second now. The order in which receipts
    // arrive does not matter.
    auto second = lines.receipt(receiptOf("0ABC0002", ReceiptState::delivered), "+4917", stamp);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->line.ends_with("  [SMS 2 of 3]  [all 3 SMS delivered]")) << second->line;

    // A message of which an SMS did not go is never all delivered.
    const std::vector<SentIds> partly = {{"+5", "x", {"1", ""}}};
    // The second SMS has no id, so no receipt can ever come for it, and one delivered receipt must
    // not read as the whole message delivered.
    DeliveryLines partLines({}, partly, {});
    auto got = partLines.receipt(receiptOf("1", ReceiptState::delivered), "+4917", stamp);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->line.ends_with("[SMS 1 of 2]")) << got->line;
}

TEST(ReceiptLines, MatchARunningSendAndOneAlsoSettledOnDiskOnce) {
    const std::vector<SentIds> running = {{"+40700000009", "Running", {"77", ""}}};
    const std::vector<SentIds> settled = {{"+40700000009", "Running", {"77", "78"}}};
    // The message stands in both lists under the same number and text. The id 77 is in both and
    // must not count as two messages sharing an id, while 78 is known from the disk alone.
    DeliveryLines lines(running, settled, {});
    EXPECT_TRUE(lines.matches(receiptOf("77", ReceiptState::delivered)));
    EXPECT_TRUE(lines.matches(receiptOf("78", ReceiptState::delivered)));
    EXPECT_FALSE(lines.matches(receiptOf("79", ReceiptState::delivered)));
    auto got = lines.receipt(receiptOf("77", ReceiptState::delivered), "+4917", stamp);
    ASSERT_TRUE(got);
    EXPECT_NE(got->line.find("receipt for +40700000009, \"Running\": delivered"), std::string::npos)
        << got->line;
    // Two messages that got one id match nothing: a receipt is never given by a toss.
    const std::vector<SentIds> reused = {{"+1", "a", {"5"}}, {"+2", "b", {"5"}}};
    EXPECT_FALSE(DeliveryLines({}, reused, {}).matches(receiptOf("5", ReceiptState::delivered)));
}

TEST(ReceiptLines, FindTheFilesIdsIndexedAsItsNotesGrowAndAnewWhenReadWhole) {
    std::vector<SentIds> notes = {{"+1", "one", {"0A01"}}};
    SentIdsIndex index;
    index.update(notes, true);
    // Grown, moved in memory as it grew: the messages indexed before are found where they are.
    for (int i = 2; i <= 3; ++i)
        notes.push_back({"+" + std::to_string(i), "more", {"0B" + std::to_string(i)}});
    // The added notes may have made the vector move its elements, so the index must not hold on to
    // addresses from the first update. False says that the earlier notes are unchanged and just
    // the new ones need indexing.
    index.update(notes, false);
    // 2561 is 0x0A01, so a note indexed before the growth is found by its decimal id, and the line
    // has to show that note's own number and text.
    auto first = DeliveryLines({}, index, {})
                     .receipt(receiptOf("2561", ReceiptState::delivered), "+4917", stamp);
    ASSERT_TRUE(first);
    EXPECT_NE(first->line.find("receipt for +1, \"one\""), std::string::npos) << first->line;
    EXPECT_TRUE(DeliveryLines({}, index, {}).matches(receiptOf("0b3", ReceiptState::delivered)));

    // Read whole again, other notes: what was indexed before names nothing.
    notes = {{"+5", "five", {"0C01"}},
             {"+6", "six", {"0C02"}},
             {"+7", "seven", {"0C03"}},
             {"+8", "eight", {"0C04"}}};
    // Four notes follow three, so the count alone would look like growth. The flag is what makes
    // the index drop its old ids.
    index.update(notes, true);
    DeliveryLines lines({}, index, {});
    EXPECT_FALSE(lines.matches(receiptOf("0A01", ReceiptState::delivered)));
    // 3074 is 0x0C02, the second of the new notes. Naming +6 proves that the id leads to the new
    // list's entry and not to the one that stood there before.
    auto six = lines.receipt(receiptOf("3074", ReceiptState::delivered), "+4917", stamp);
    ASSERT_TRUE(six);
    EXPECT_NE(six->line.find("receipt for +6, \"six\""), std::string::npos) << six->line;
}

// Replies ---------------------------------------------------------------------------------------

TEST(ReplyText, IsTheWholeTextAndItsProblemsInBrackets) {
    smpp::Reply reply;
    reply.text.text = "Yes, see you \xEF\xBF\xBD";
    // Without problems the text comes back unchanged, the replacement character in it included.
    EXPECT_EQ(replyText(reply), "Yes, see you \xEF\xBF\xBD");
    reply.text.problems = {"SMS 2: an unpaired surrogate", "SMS 3 of 3 did not come in time"};
    EXPECT_EQ(replyText(reply), "Yes, see you \xEF\xBF\xBD  [SMS 2: an unpaired surrogate; SMS 3 "
                                "of 3 did not come in time]");
    // A text that ends as a pending line would read as one.
    reply.text = {"x" + std::string(pendingMark), true, {}};
    // There are no problems here, so no bracket follows the text and the mark would be the very
    // end of the line.
    EXPECT_FALSE(replyText(reply).ends_with(pendingMark));
}

} // namespace
