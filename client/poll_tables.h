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
    .fieldNames = {.ownNumber = L"your phone",
                   .pin = L"pin",
                   .destination = L"send to",
                   .message = L"SMS Text",
                   .proxyServer = L"Proxy Server and port",
                   .proxyUser = L"Proxy user name",
                   .proxyPassword = L"Proxy Password"},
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
    .fieldNames = {.ownNumber = L"your mobile number",
                   .pin = L"your pin",
                   .destination = L"send sms to",
                   .message = L"SMS text",
                   .proxyServer = L"Proxy Server and port",
                   .proxyUser = L"Proxy User Name",
                   .proxyPassword = L"Proxy Password"},
    .longestMessage = 0, // typing is not limited: as many SMS as one message may take
};

} // namespace client
