// A bound session between a library's transactions: it reads and answers what the gateway sends
// (session.h) until its stay is over, and asks whether the link stands (enquire_link) after a
// quiet minute, as providers expect. Pure C++, on the session's clock: the tests move it.
#pragma once

#include "telvora/smpp/session.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace telvora::smpp {

// Without the gateway's octets for so long, the session sends its own enquire_link.
constexpr std::uint64_t quietLinkMs = 60000;
// The longest wait for that enquire_link's answer: none by then, and the bind is dropped.
constexpr std::uint64_t linkAnswerWaitMs = 10000;

// Why the listening ended.
enum class ListenEnd {
    asked,      // its owner asked it to stop: the session stands, as it was
    stayOver,   // the stay is over: the session is unbound
    unanswered, // the gateway did not answer our enquire_link in time: the bind is dropped
    ended,      // the gateway ended the session (its unbind, the connection's end, a fault)
};

// Listens on a bound session until stayUntil (the clock's time). stopAsked is looked at each
// time a wait ends: its owner wakes the transport's wait (transport.h) when it asks. wakeUps,
// when given, counts the waits that ended. afterWait, when given, runs each time a wait ended
// (what waits for a time of its own, such as a reply's missing parts, looks at the clock then:
// at most quietLinkMs late, with no wake-up of its own).
ListenEnd listenBetweenTransactions(Session& session, const Clock& clock, std::uint64_t stayUntil,
                                    const std::function<bool()>& stopAsked,
                                    std::atomic<std::uint64_t>* wakeUps = nullptr,
                                    const std::function<void()>& afterWait = {});

} // namespace telvora::smpp
