// Adding lines to the histories. A line is in the history only when it ends in CR LF, and an
// append is all or nothing: when its write fails or falls short (a full disk), the file is cut
// back to its old length, so no part of a line that never went stays behind. Bytes after the
// last LF that someone else left (a file cut short by a crash or a copy) are closed with a bare
// LF before the new line: the new line stands on its own, and the fragment, having no CR LF,
// never shows. Whoever hands a line in, it goes in as storableLine makes it (history_text.h):
// valid UTF-8 with no control characters, so nothing from outside can garble or split it.
//
// Writers take turns (WriterTurn), waiting a few seconds at most, so lines never interleave or
// overwrite each other.
#include "telvora/store/history_folder.h"
#include "telvora/store/history_pending.h"
#include "telvora/store/open_history_file.h"
#include "telvora/store/history_store.h"
#include "telvora/store/history_text.h"
#include "telvora/store/positioned_io.h"
#include "telvora/store/writer_turn.h"
#include "win/unique_handle.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>

namespace telvora {
namespace {

// One file of an append: its handle, the writer's turn on it, its length before the append,
// and the lines it gets.
struct Target {
    explicit Target(std::wstring p) : path(std::move(p)) {}
    std::wstring path;
    std::string record;
    win::Handle file;
    std::unique_ptr<WriterTurn> turn; // released before the file closes (declared after it)
    uint64_t oldSize = 0;
    bool written = false;
};

} // namespace

bool HistoryStore::append(std::span<const HistoryEntry> entries, DWORD* error, ULONGLONG deadline) {
    DWORD failure = ERROR_SUCCESS;
    // One bound for the turns on all the files.
    const ULONGLONG turnsEnd = std::min(GetTickCount64() + writerWaitMs, deadline);
    bool ok = [&] {
        // One target per file: two lines for the same account (a message to oneself) go in
        // one write.
        std::deque<Target> targets;
        for (const HistoryEntry& entry : entries) {
            std::wstring path = fileOf(entry.account);
            if (path.empty()) {
                failure = ERROR_INVALID_NAME;
                return false;
            }
            auto same = std::find_if(targets.begin(), targets.end(),
                                     [&](const Target& t) { return t.path == path; });
            Target& target = same != targets.end() ? *same : targets.emplace_back(path);
            target.record.append(storableLine(entry.line)).append(entry.hidden ? "\n" : "\r\n");
        }
        // Turns are taken in one order by every writer, so two of them never wait for each
        // other's second file.
        std::sort(targets.begin(), targets.end(),
                  [](const Target& a, const Target& b) { return a.path < b.path; });

        for (Target& target : targets) {
            target.file = openForWriting(target.path, folder_, failure);
            if (!target.file)
                return false;
            ULONGLONG now = GetTickCount64();
            DWORD waitMs = turnsEnd > now ? static_cast<DWORD>(turnsEnd - now) : 0;
            target.turn = std::make_unique<WriterTurn>(target.file.get(), waitMs);
            if (!*target.turn) {
                failure = target.turn->failure();
                return false;
            }
            std::string closing; // of someone else's fragment
            if (!appendPoint(target.file.get(), target.oldSize, closing, failure))
                return false;
            target.record.insert(0, closing);
        }

        bool failed = false;
        for (Target& target : targets) {
            target.written = true; // from here on, a failure cuts this file back
            if (!writeAt(target.file.get(), target.oldSize, target.record, failure)) {
                failed = true;
                break;
            }
        }
        if (!failed)
            return true;
        // Undone in every file that was written to, while every turn is still held.
        for (Target& target : targets)
            if (target.written)
                cutBack(target.file.get(), target.oldSize);
        return false;
    }();
    if (error)
        *error = ok ? ERROR_SUCCESS : failure != ERROR_SUCCESS ? failure : ERROR_WRITE_FAULT;
    return ok;
}

bool HistoryStore::appendComposed(std::string_view account, const Compose& compose, DWORD* error,
                                  ULONGLONG deadline) const {
    DWORD failure = ERROR_SUCCESS;
    bool ok = [&] {
        std::wstring path = fileOf(account);
        if (path.empty()) {
            failure = ERROR_INVALID_NAME;
            return false;
        }
        win::Handle file = openForWriting(path, folder_, failure);
        if (!file)
            return false;
        ULONGLONG now = GetTickCount64();
        ULONGLONG end = std::min(now + writerWaitMs, deadline);
        WriterTurn turn(file.get(), end > now ? static_cast<DWORD>(end - now) : 0);
        if (!turn) {
            failure = turn.failure();
            return false;
        }
        uint64_t size = 0;
        std::string record; // the closing of someone else's fragment, then the lines
        if (!appendPoint(file.get(), size, record, failure))
            return false;
        OpenHistoryFile open(file.get());
        std::vector<NewLine> lines;
        if (!compose(open, size, lines)) {
            failure = ERROR_READ_FAULT;
            return false;
        }
        if (lines.empty())
            return true;
        for (const NewLine& line : lines)
            record.append(storableLine(line.text)).append(line.hidden ? "\n" : "\r\n");
        if (writeAt(file.get(), size, record, failure))
            return true;
        cutBack(file.get(), size);
        return false;
    }();
    if (error)
        *error = ok ? ERROR_SUCCESS : failure != ERROR_SUCCESS ? failure : ERROR_WRITE_FAULT;
    return ok;
}

} // namespace telvora
