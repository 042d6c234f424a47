/*
 * Puts an SMPP command status into words by looking it up in a fixed table. commandStatusText asks
 * commandStatusName for the name and adds the number in hex, so 0x0000000E reads "ESME_RINVPASWD
 * (0x0000000E)". Nothing here keeps state, so calls may come in any order and from several
 * threads.
 */
#include "telvora/smpp/command_status.h"

#include <cstdio>

namespace telvora::smpp {
namespace {

// name views a string literal, which lives as long as the program, so the view that
// commandStatusName hands out never dangles.
struct Named {
    std::uint32_t status;
    std::string_view name;
};

// The codes of SMPP 3.4, and the later ones that SMSCs speaking 3.4 send as well (0x100 on;
// the broadcast ones are left out: this client sends no broadcast).
constexpr Named names[] = {
    {0x00000000, "ESME_ROK"},
    {0x00000001, "ESME_RINVMSGLEN"},
    {0x00000002, "ESME_RINVCMDLEN"},
    {0x00000003, "ESME_RINVCMDID"},
    {0x00000004, "ESME_RINVBNDSTS"},
    {0x00000005, "ESME_RALYBND"},
    {0x00000006, "ESME_RINVPRTFLG"},
    {0x00000007, "ESME_RINVREGDLVFLG"},
    {0x00000008, "ESME_RSYSERR"},
    {0x0000000A, "ESME_RINVSRCADR"},
    {0x0000000B, "ESME_RINVDSTADR"},
    {0x0000000C, "ESME_RINVMSGID"},
    {0x0000000D, "ESME_RBINDFAIL"},
    {0x0000000E, "ESME_RINVPASWD"},
    {0x0000000F, "ESME_RINVSYSID"},
    {0x00000011, "ESME_RCANCELFAIL"},
    {0x00000013, "ESME_RREPLACEFAIL"},
    {0x00000014, "ESME_RMSGQFUL"},
    {0x00000015, "ESME_RINVSERTYP"},
    {0x00000033, "ESME_RINVNUMDESTS"},
    {0x00000034, "ESME_RINVDLNAME"},
    {0x00000040, "ESME_RINVDESTFLAG"},
    {0x00000042, "ESME_RINVSUBREP"},
    {0x00000043, "ESME_RINVESMCLASS"},
    {0x00000044, "ESME_RCNTSUBDL"},
    {0x00000045, "ESME_RSUBMITFAIL"},
    {0x00000048, "ESME_RINVSRCTON"},
    {0x00000049, "ESME_RINVSRCNPI"},
    {0x00000050, "ESME_RINVDSTTON"},
    {0x00000051, "ESME_RINVDSTNPI"},
    {0x00000053, "ESME_RINVSYSTYP"},
    {0x00000054, "ESME_RINVREPFLAG"},
    {0x00000055, "ESME_RINVNUMMSGS"},
    {0x00000058, "ESME_RTHROTTLED"},
    {0x00000061, "ESME_RINVSCHED"},
    {0x00000062, "ESME_RINVEXPIRY"},
    {0x00000063, "ESME_RINVDFTMSGID"},
    {0x00000064, "ESME_RX_T_APPN"},
    {0x00000065, "ESME_RX_P_APPN"},
    {0x00000066, "ESME_RX_R_APPN"},
    {0x00000067, "ESME_RQUERYFAIL"},
    {0x000000C0, "ESME_RINVOPTPARSTREAM"},
    {0x000000C1, "ESME_ROPTPARNOTALLWD"},
    {0x000000C2, "ESME_RINVPARLEN"},
    {0x000000C3, "ESME_RMISSINGOPTPARAM"},
    {0x000000C4, "ESME_RINVOPTPARAMVAL"},
    {0x000000FE, "ESME_RDELIVERYFAILURE"},
    {0x000000FF, "ESME_RUNKNOWNERR"},
    {0x00000100, "ESME_RSERTYPUNAUTH"},
    {0x00000101, "ESME_RPROHIBITED"},
    {0x00000102, "ESME_RSERTYPUNAVAIL"},
    {0x00000103, "ESME_RSERTYPDENIED"},
    {0x00000104, "ESME_RINVDCS"},
    {0x00000105, "ESME_RINVSRCADDRSUBUNIT"},
    {0x00000106, "ESME_RINVDSTADDRSUBUNIT"},
};

} // namespace

std::optional<std::string_view> commandStatusName(std::uint32_t status) {
    // A search rather than an index, because the codes have gaps (0x08 is followed by 0x0A). The
    // first match wins, so a code entered twice would show its earlier name.
    for (const Named& named : names)
        if (named.status == status)
            return named.name;
    // Nothing means a code outside the table, not success: 0 has its own entry, ESME_ROK.
    return std::nullopt;
}

std::string commandStatusText(std::uint32_t status) {
    // "0x", eight digits and the NUL take 11 of the 16 bytes.
    char hex[16];
    // The cast matches %lX, which takes an unsigned long whatever type uint32_t stands for.
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(status));
    std::optional<std::string_view> name = commandStatusName(status);
    // A code without a name still shows its number: 0x400 gives "0x00000400".
    if (!name)
        return hex;
    return std::string(*name) + " (" + hex + ")";
}

} // namespace telvora::smpp
