// The history buffers of smsdesk and smsdesk-compact: how each reads a reported length, and
// what it keeps.
#include "client/history_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using Room = client::HistoryBuffer::Room;

namespace {

struct LengthCase {
    const char* name;
    // Signed here, though PerFetchHistoryBuffer takes the same bits as unsigned: -2 is 4294967294
    // to it.
    int32_t reported;
    Room room;
    // Compared only when room is Made; the other rows leave it 0.
    size_t size; // bytes, when made
};

class PerFetchHistoryBufferTest : public ::testing::TestWithParam<LengthCase> {};
class KeptHistoryBufferTest : public ::testing::TestWithParam<LengthCase> {};

// GoogleTest accepts only letters, digits and underscores in these names, and no duplicates within
// a suite, hence minus_1 rather than -1.
std::string caseName(const ::testing::TestParamInfo<LengthCase>& info) {
    return info.param.name;
}

} // namespace

// smsdesk reads the length as an unsigned 32-bit number: n + 2 bytes, or nothing for 0.
TEST_P(PerFetchHistoryBufferTest, ReadsTheLengthUnsigned) {
    const LengthCase& c = GetParam();
    client::PerFetchHistoryBuffer buffer;
    EXPECT_EQ(buffer.makeRoom(c.reported), c.room);
    if (c.room == Room::Made) {
        EXPECT_EQ(buffer.size(), c.size);
        ASSERT_NE(buffer.bytes(), nullptr);
        buffer.bytes()[c.size - 1] = 'x'; // all of it is ours
    }
    // Also reached after NotNeeded and Refused, when no buffer was made: the call must cope with
    // that and bytes() must still be null.
    buffer.shown();
    EXPECT_EQ(buffer.bytes(), nullptr) << "freed once shown";
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, PerFetchHistoryBufferTest,
    ::testing::Values(LengthCase{"none", 0, Room::NotNeeded, 0},
                      LengthCase{"five", 5, Room::Made, 7},
                      LengthCase{"big", 1 << 20, Room::Made, (1u << 20) + 2},
                      // As unsigned: 2^32 - 2 and 2^32 - 1, whose n + 2 wraps in 32 bits.
                      LengthCase{"wraps_2", -2, Room::Refused, 0},
                      LengthCase{"wraps_1", -1, Room::Refused, 0}),
    caseName);

// smsdesk-compact reads it signed: n + 2 characters of 16-bit text, all NUL, made for 0 too.
TEST_P(KeptHistoryBufferTest, ReadsTheLengthSignedAndKeepsTheLastBuffer) {
    const LengthCase& c = GetParam();
    client::KeptHistoryBuffer buffer;
    ASSERT_EQ(buffer.makeRoom(3), Room::Made);
    char* before = buffer.bytes();
    // The buffer now has (3 + 2) * 2 = 10 bytes, the size expected below after a refusal. The mark
    // tells kept contents from a new buffer, which is all NUL, even if the allocator hands out the
    // same address again.
    before[0] = 'p';

    EXPECT_EQ(buffer.makeRoom(c.reported), c.room);
    if (c.room == Room::Made) {
        EXPECT_EQ(buffer.size(), c.size);
        EXPECT_EQ(std::string(buffer.bytes(), c.size), std::string(c.size, '\0'));
    } else {
        EXPECT_EQ(buffer.bytes(), before) << "a refused length keeps the last buffer";
        EXPECT_EQ(buffer.size(), 10u);
        EXPECT_EQ(buffer.bytes()[0], 'p');
    }
    buffer.shown();
    EXPECT_NE(buffer.bytes(), nullptr) << "kept until the next fetch";
}

// The sum n + 2 alone cannot decide: for -1 it is 1, so the sign of n itself has to count.
// INT32_MAX - 1 is the smallest n whose sum overflows 32 signed bits. The sizes are (0 + 2) * 2 =
// 4 and (5 + 2) * 2 = 14.
INSTANTIATE_TEST_SUITE_P(
    Lengths, KeptHistoryBufferTest,
    ::testing::Values(LengthCase{"none", 0, Room::Made, 4}, LengthCase{"five", 5, Room::Made, 14},
                      LengthCase{"minus_1", -1, Room::Refused, 0},
                      LengthCase{"minus_2", -2, Room::Refused, 0},
                      LengthCase{"minus_3", -3, Room::Refused, 0},
                      LengthCase{"smallest", INT32_MIN, Room::Refused, 0},
                      LengthCase{"n_plus_2_overflows", INT32_MAX - 1, Room::Refused, 0},
                      LengthCase{"largest", INT32_MAX, Room::Refused, 0}),
    caseName);

TEST(KeptHistoryBuffer, MemoryThatCannotBeHadIsRefusedAndTheLastBufferStays) {
    // Static, so that the lambda can read it without a capture. It is false for the first
    // makeRoom, which must get memory, and true for the second.
    static bool refuse = false;
    client::KeptHistoryBuffer buffer(
        [](size_t count, size_t size) { return refuse ? nullptr : std::calloc(count, size); });
    ASSERT_EQ(buffer.makeRoom(8), Room::Made);
    char* before = buffer.bytes();
    refuse = true;
    EXPECT_EQ(buffer.makeRoom(16), Room::Refused);
    EXPECT_EQ(buffer.bytes(), before);
    // Still (8 + 2) * 2 from the first call, not the 36 bytes that 16 would take: the size may
    // change only once the new memory is there.
    EXPECT_EQ(buffer.size(), 20u);
}
