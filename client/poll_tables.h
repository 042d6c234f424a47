// Each program's status texts and poll intervals. The texts are the programs' own, down to
// the dots and blanks: "Loging" is how both spell it.
#pragma once

#include "client/transaction_poller.h"

namespace client {

// smsdesk and smsdesk-linked: 100 ms polls.
inline const PollTable kSenderPolls{
    .connecting = L"Connecting...",
    .loggingIn = L"Loging you in.....",
    .sending = L"Sending SMS.....",
    .checkingHistory = L"Checking history.....",
    .sent = L"OK All Done!",
    .historyShown = L"OK All Done!",
    .failed = L"Error!  :(",
    .sendPollInterval = 100,
    .historyPollInterval = 100,
    .commandsBackBeforeFetch = false,
    .fieldNames = {L"your phone", L"pin", L"send to", L"SMS Text", L"Proxy Server and port",
                   L"Proxy user name", L"Proxy Password"},
    .longestMessage = 160, // what "SMS Text" lets the user type
};

// smsdesk-compact: one-second polls.
inline const PollTable kCompactPolls{
    .connecting = L"Connecting...",
    .loggingIn = L"Loging you in.....",
    .sending = L"Sending SMS....",
    .checkingHistory = L"Checking history....",
    .sent = L"OK All done.",
    .historyShown = L"OK All done",
    .failed = L"Error :(",
    .sendPollInterval = 1000,
    .historyPollInterval = 1000,
    .commandsBackBeforeFetch = true,
    .fieldNames = {L"your mobile number", L"your pin", L"send sms to", L"SMS text",
                   L"Proxy Server and port", L"Proxy User Name", L"Proxy Password"},
    .longestMessage = 0, // typing is not limited: as many SMS as one message may take
};

} // namespace client
