// An SMSC's command_status in words for the about display.
#include "telvora/smpp/command_status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace telvora::smpp;

// One row pairs a command_status with the exact text commandStatusText must give for it. The name
// becomes the last part of the test's name, so it must be unique and made of letters, digits and
// underscores, or GoogleTest rejects it.
struct Status {
    const char* name;
    std::uint32_t status;
    const char* text;
};

class CommandStatus : public ::testing::TestWithParam<Status> {};

TEST_P(CommandStatus, IsItsSmppNameAndCode) {
    EXPECT_EQ(commandStatusText(GetParam().status), GetParam().text);
}

// A code with a name gives that name and then its number in brackets. A code without one gives the
// number alone: 0x09, between 0x08 and 0x0A, becomes 0x00000009. The number is eight upper-case
// hex digits, padded with zeros. Since the text spells the number out, a row also pins the value
// of its constant: ESME_RTHROTTLED must be 0x58.
const Status statuses[] = {
    {"ok", ESME_ROK, "ESME_ROK (0x00000000)"},
    {"wrong_password", ESME_RINVPASWD, "ESME_RINVPASWD (0x0000000E)"},
    {"throttled", ESME_RTHROTTLED, "ESME_RTHROTTLED (0x00000058)"},
    {"queue_full", ESME_RMSGQFUL, "ESME_RMSGQFUL (0x00000014)"},
    {"wrong_system_id", ESME_RINVSYSID, "ESME_RINVSYSID (0x0000000F)"},
    {"bind_failed", ESME_RBINDFAIL, "ESME_RBINDFAIL (0x0000000D)"},
    {"already_bound", ESME_RALYBND, "ESME_RALYBND (0x00000005)"},
    {"temporary_application_error", ESME_RX_T_APPN, "ESME_RX_T_APPN (0x00000064)"},
    {"unknown_command", ESME_RINVCMDID, "ESME_RINVCMDID (0x00000003)"},
    {"wrong_command_length", ESME_RINVCMDLEN, "ESME_RINVCMDLEN (0x00000002)"},
    {"wrong_message_length", ESME_RINVMSGLEN, "ESME_RINVMSGLEN (0x00000001)"},
    {"system_error", ESME_RSYSERR, "ESME_RSYSERR (0x00000008)"},
    {"wrong_source", ESME_RINVSRCADR, "ESME_RINVSRCADR (0x0000000A)"},
    {"wrong_destination", ESME_RINVDSTADR, "ESME_RINVDSTADR (0x0000000B)"},
    {"wrong_message_id", ESME_RINVMSGID, "ESME_RINVMSGID (0x0000000C)"},
    {"wrong_service_type", ESME_RINVSERTYP, "ESME_RINVSERTYP (0x00000015)"},
    {"wrong_system_type", ESME_RINVSYSTYP, "ESME_RINVSYSTYP (0x00000053)"},
    {"wrong_schedule", ESME_RINVSCHED, "ESME_RINVSCHED (0x00000061)"},
    {"wrong_expiry", ESME_RINVEXPIRY, "ESME_RINVEXPIRY (0x00000062)"},
    {"broken_tlvs", ESME_RINVOPTPARSTREAM, "ESME_RINVOPTPARSTREAM (0x000000C0)"},
    {"wrong_tlv_length", ESME_RINVPARLEN, "ESME_RINVPARLEN (0x000000C2)"},
    {"submit_failed", 0x45, "ESME_RSUBMITFAIL (0x00000045)"},
    {"unknown_error", 0xFF, "ESME_RUNKNOWNERR (0x000000FF)"},
    {"wrong_data_coding", 0x104, "ESME_RINVDCS (0x00000104)"},
    {"gap_between_codes", 0x09, "0x00000009"},
    {"smsc_vendors_own", 0x400, "0x00000400"},
    {"highest", 0xFFFFFFFF, "0xFFFFFFFF"},
};

// The lambda makes a row run as Statuses/CommandStatus.IsItsSmppNameAndCode/throttled, say, where
// GoogleTest would otherwise end the name in an index.
INSTANTIATE_TEST_SUITE_P(Statuses, CommandStatus, ::testing::ValuesIn(statuses),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
