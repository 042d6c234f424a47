// What a send did for each number of its destination, and how the about display and the
// history say it: exactly who got how many SMS of the message, and which SMS is not known to
// have gone (its request went out, and no answer came back).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace telvora {

struct Delivery {
    std::string number;
    size_t went = 0;          // SMS the gateway accepted
    bool inDoubt = false;     // an SMS went out and got no answer: it may have gone
    std::wstring problem;     // why the SMS after them did not go, or is in doubt; empty: no
                              // failure of its own (every SMS went, or the send stopped first)
    std::string lastAccepted; // the gateway's answer to the last SMS it accepted, as a line
    // Which SMS (from 0) may have gone; none named: the one after those that went, as when each
    // SMS goes only once the gateway has taken the one before.
    std::vector<size_t> doubtful;
    // Over SMPP: each SMS's message id, in order, "" for one the gateway did not take (or that
    // may have gone); the history keeps them, for the receipts. Empty over HTTP.
    std::vector<std::string> partIds;
};

// A delivery for each number, nothing gone yet.
std::vector<Delivery> deliveriesTo(const std::vector<std::string>& numbers);

// Whether every number got every SMS of a message of count SMS.
bool everyNumberGotAll(const std::vector<Delivery>& deliveries, size_t count);

// Of a message of count SMS to several numbers (or one): why the send failed, for the about
// display. The first number whose own SMS failed, and why, and how far its message went; with
// several numbers, who got the whole message, who may have got an SMS more than is known, and
// who did not get it.
std::wstring sendFailure(const std::vector<Delivery>& deliveries, size_t count);

// The note that a number's history line ends with: "3 SMS", "1 of 3 SMS went" (a refused
// one), "1 of 3 went; the 2nd may have gone"; nothing for a number to which nothing went and
// nothing may have.
std::optional<std::string> historyNote(const Delivery& delivery, size_t count);

} // namespace telvora
