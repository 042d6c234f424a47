// The backlog lives as long as the loaded library. It is written at the start of every
// transaction (before anything else is read or written, so a fetch shows what it held) and when
// the library is unloaded or its process ends (dllmain.cpp). What cannot be written even then
// is lost; the about display has said so meanwhile.
#include "telvora/store/history_backlog.h"
#include "win/srw_guard.h"

#include <algorithm>

namespace telvora {
namespace {

// Why the lines cannot be written, as a sentence.
std::wstring reason(DWORD error) {
    std::wstring words = HistoryStore::failureText(error);
    if (!words.ends_with(L"."))
        words += L".";
    return words;
}

} // namespace

void HistoryBacklog::record(const HistoryStore& store, std::string account, std::string line,
                            ULONGLONG deadline, PendingLine pending, std::string note) {
    {
        win::ExclusiveHold hold(lock_);
        kept_.push_back({store.folder(), std::move(account), std::move(line), std::move(pending),
                         std::move(note)});
    }
    flush(deadline);
}

void HistoryBacklog::withdraw(PendingLine pending, ULONGLONG deadline) {
    if (pending.withdraw(deadline))
        return;
    {
        win::ExclusiveHold hold(lock_);
        kept_.push_back({{}, {}, {}, std::move(pending), {}, true});
    }
}

bool HistoryBacklog::appendKept(const Kept& kept, DWORD& error, ULONGLONG deadline) {
    const HistoryEntry entries[] = {{kept.account, kept.line}, {kept.account, kept.note, true}};
    return HistoryStore(kept.folder)
        .append(std::span(entries, kept.note.empty() ? 1 : 2), &error, deadline);
}

void HistoryBacklog::flush(ULONGLONG deadline) {
    // kept_ changes only on this thread: its front can be written without the lock held, so
    // the about display never waits for the disk.
    for (;;) {
        Kept* next = nullptr;
        {
            win::ExclusiveHold hold(lock_);
            if (kept_.empty())
                break;
            next = &kept_.front();
        }
        DWORD error = ERROR_SUCCESS;
        bool written = next->withdrawal ? next->pending.withdraw(deadline)
                       : next->pending
                           ? next->pending.settle(next->line, &error, deadline, next->note)
                           : appendKept(*next, error, deadline);
        win::ExclusiveHold hold(lock_);
        if (!written) {
            if (next->withdrawal)
                error = ERROR_TIMEOUT; // the one way a withdrawal fails
            lastError_ = error;
            break;
        }
        kept_.pop_front();
    }
}

std::wstring HistoryBacklog::explanation() const {
    size_t count = 0;
    DWORD error = 0;
    {
        win::SharedHold hold(lock_);
        count = static_cast<size_t>(
            std::count_if(kept_.begin(), kept_.end(), [](const Kept& k) { return !k.withdrawal; }));
        error = lastError_;
    }
    if (count == 0)
        return {};
    return L"The history is behind: " + std::to_wstring(count) +
           (count == 1 ? L" sent message is" : L" sent messages are") + L" not recorded yet: " +
           reason(error) + (count == 1 ? L" It is" : L" They are") +
           L" recorded at the next transaction.";
}

} // namespace telvora
