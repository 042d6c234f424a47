// smsdesk's and smsdesk-linked's status texts and poll intervals (100 ms polls). The texts are
// the program's own, down to the dots and blanks: "Loging" is how it spells it.
#pragma once

#include "client/transaction_poller.h"

namespace sender {

inline const client::PollTable kSenderPolls{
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

} // namespace sender
