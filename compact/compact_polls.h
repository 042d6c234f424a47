// smsdesk-compact's status texts and poll intervals (one-second polls). The texts are the
// program's own, down to the dots and blanks: "Loging" is how it spells it.
#pragma once

#include "client/transaction_poller.h"

namespace compact {

inline const client::PollTable kCompactPolls{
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

} // namespace compact
