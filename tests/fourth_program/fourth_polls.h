// The fourth program's status texts and poll intervals: 250 ms for a send, 300 for a history
// (apart, so that a poll made at the other's interval shows).
#pragma once

#include "client/transaction_poller.h"

namespace fourth {

inline const client::PollTable kFourthPolls{
    .connecting = L"Connecting",
    .loggingIn = L"Logging in",
    .sending = L"Sending",
    .checkingHistory = L"Reading the history",
    .sent = L"Sent.",
    .historyShown = L"History shown.",
    .failed = L"Failed.",
    .sendPollInterval = 250,
    .historyPollInterval = 300,
    .commandsBackBeforeFetch = false,
    .fieldNames = {.ownNumber = L"Number",
                   .pin = L"PIN",
                   .destination = L"To",
                   .message = L"Text",
                   .proxyServer = L"Proxy",
                   .proxyUser = L"Proxy user",
                   .proxyPassword = L"Proxy password"},
    .longestMessage = 0,
};

} // namespace fourth
