/*
 * Loops on a bound session until a stop is asked, the session ends, the stay is over or an
 * enquire_link goes unanswered. Each round checks for these in that order before it listens until
 * the nearer of stayUntil and the quiet limit. A stop thus wins over a stay that is over, and no
 * unbind is sent.
 */
#include "telvora/smpp/listening.h"

#include <algorithm>

namespace telvora::smpp {

ListenEnd listenBetweenTransactions(Session& session, const Clock& clock, std::uint64_t stayUntil,
                                    const std::function<bool()>& stopAsked,
                                    std::atomic<std::uint64_t>* wakeUps,
                                    const std::function<void()>& afterWait) {
    for (;;) {
        if (stopAsked())
            return ListenEnd::asked;
        if (!session.bound())
            return ListenEnd::ended;
        const std::uint64_t now = clock.now();
        if (now >= stayUntil) {
            session.unbind(now + Session::unbindWaitMs);
            return ListenEnd::stayOver;
        }
        const std::uint64_t quietUntil = session.lastHeard() + quietLinkMs;
        if (now >= quietUntil) {
            if (session.enquireLink(now + linkAnswerWaitMs))
                continue;
            // Asked while waiting: its answer may still come, and is taken as any late one.
            if (stopAsked())
                return ListenEnd::asked;
            return session.bound() ? ListenEnd::unanswered : ListenEnd::ended;
        }
        // Last heard at 70000 with stayUntil at 200000 gives a wait until 130000.
        session.listen(std::min(stayUntil, quietUntil));
        if (wakeUps)
            ++*wakeUps;
        if (afterWait)
            afterWait();
    }
}

} // namespace telvora::smpp
