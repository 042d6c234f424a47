#include "telvora/store/history_fetch.h"
#include "telvora/store/history_marks.h"
#include "telvora/store/line_feed_scan.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace telvora {
namespace {

// How much of a line longer than the cap is shown: its time, number and the start of its text.
constexpr size_t damagedLineShown = 1024;

// The fetched history as it grows, newest line first, CR LF between lines.
class Fetched {
  public:
    Fetched(std::string& history, HistoryFile& file) : history_(history), file_(file) {}

    // Adds a line that shows (without what ends it) that starts at position in the file; length is
    // the line's length, line its bytes or, for a line longer than the cap, at least its first
    // damagedLineShown and the byte after. False when it does not fit in what is left of the cap:
    // it and every older line stay out, whole.
    bool add(uint64_t position, std::string_view line, uint64_t length) {
        std::string cut;
        std::string_view ending;
        if (length > historyFetchCap) {
            size_t end = std::min(line.size(), damagedLineShown);
            auto continues = [&](size_t at) {
                return at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80;
            };
            while (end > 0 && continues(end))
                --end; // cut where a character starts
            cut.assign(line.substr(0, end));
            cut += "... [cut: a damaged line of " + std::to_string(length) + " bytes]";
            line = cut;
        } else if (line.ends_with(pendingMark)) {
            if (namedByNote(position))
                return true; // its outcome shows instead
            if (!file_.pendingLineHeld(position)) {
                line.remove_suffix(pendingMark.size());
                ending = endedMark;
            }
        }
        size_t separator = first_ ? 0 : 2;
        if (history_.size() + separator + line.size() + ending.size() > historyFetchCap)
            return false;
        size_t at = history_.size() + separator;
        history_.append("\r\n", separator).append(line).append(ending);
        std::replace(history_.begin() + static_cast<ptrdiff_t>(at), history_.end(), '\0', ' ');
        first_ = false;
        return true;
    }

    // Takes note of a hidden line (it ends in a bare LF; line without its LF) that starts at
    // position: a settling note, or the outcome's line it follows while that is still hidden
    // (it ends in the blank that becomes its CR), which is added. False as add.
    bool addHidden(uint64_t position, std::string_view line) {
        if (auto distance = settlingDistance(line)) {
            if (*distance <= position)
                settled_.push_back(position - *distance);
            noteAt_ = position;
            return true;
        }
        if (!line.ends_with(' ') || position + line.size() + 1 != noteAt_)
            return true;
        line.remove_suffix(1);
        return add(position, line, line.size());
    }

  private:
    // Whether a note named the pending line at position (each names one).
    bool namedByNote(uint64_t position) {
        auto named = std::find(settled_.begin(), settled_.end(), position);
        if (named == settled_.end())
            return false;
        settled_.erase(named);
        return true;
    }

    std::string& history_;
    HistoryFile& file_;
    bool first_ = true;
    std::vector<uint64_t> settled_; // where the pending lines that notes named start
    uint64_t noteAt_ = ~0ull;       // where the last note read starts
};

// Where the line that ends at position begins: just after the last LF before it, or the file's
// start. Reads backwards a buffer's size at a time (buffer: capacity bytes).
bool lineStartBefore(HistoryFile& file, uint64_t position, char* buffer, size_t capacity,
                     uint64_t& start) {
    while (position > 0) {
        uint64_t from = position > capacity ? position - capacity : 0;
        size_t size = static_cast<size_t>(position - from);
        if (!file.readAt(from, buffer, size))
            return false;
        for (size_t i = size; i > 0; --i)
            if (buffer[i - 1] == '\n') {
                start = from + i;
                return true;
            }
        position = from;
    }
    start = 0;
    return true;
}

// The lines of a chunk that starts at begin in the file, from its byte from on, each handed to
// fetched, the newest first (a whole one to add, a hidden one, ending in a bare LF, to
// addHidden); starts is room for their places. False when the fetch is
// full.
bool addLinesOf(Fetched& fetched, const char* data, uint64_t begin, size_t from, size_t size,
                std::vector<size_t>& starts) {
    starts.clear();
    size_t at = from;
    while (at < size) {
        const char* lf = nextLineFeed(data + at, data + size);
        if (lf == data + size)
            break;
        starts.push_back(at);
        at = static_cast<size_t>(lf - data) + 1;
    }
    starts.push_back(at); // just past the chunk's last complete line

    for (size_t i = starts.size() - 1; i > 0; --i) {
        size_t lineBegin = starts[i - 1];
        size_t lineEnd = starts[i] - 1; // its LF
        std::string_view line(data + lineBegin, lineEnd - lineBegin);
        const bool whole = line.ends_with('\r');
        if (whole)
            line.remove_suffix(1);
        if (!(whole ? fetched.add(begin + lineBegin, line, line.size())
                    : fetched.addHidden(begin + lineBegin, line)))
            return false;
    }
    return true;
}

enum class Read { On, Full, Failed };

// A line that ends at end and could never fit in a fetch, whole or unfinished (the chunk just
// before end, at begin, holds no line feed but maybe its last byte): a whole one shows cut.
// end becomes where the older lines end.
Read pastLongLine(HistoryFile& file, Fetched& fetched, uint64_t begin, uint64_t& end, char* buffer,
                  size_t capacity) {
    const size_t size = static_cast<size_t>(end - begin);
    bool whole = buffer[size - 1] == '\n' && buffer[size - 2] == '\r';
    uint64_t start = 0;
    if (!lineStartBefore(file, begin, buffer, capacity, start))
        return Read::Failed;
    if (whole) {
        std::string shown(damagedLineShown + 1, '\0'); // and the byte after
        if (!file.readAt(start, shown.data(), shown.size()))
            return Read::Failed;
        if (!fetched.add(start, shown, end - 2 - start))
            return Read::Full;
    }
    end = start;
    return Read::On;
}

// A buffer that grows to the largest chunk read into it, and keeps its room.
class ChunkBuffer {
  public:
    char* hold(size_t size) {
        if (allocated_ < size) {
            chunk_.reset(new char[size]);
            allocated_ = size;
        }
        return chunk_.get();
    }

  private:
    std::unique_ptr<char[]> chunk_;
    size_t allocated_ = 0;
};

// The file's newest lines into fetched. The file is read from its end, a chunk at a time, into
// one small buffer, and each chunk's complete lines go straight into the history, newest first:
// no second copy of a long history. Every chunk but the first (the file's start) begins just
// after an LF, so it holds whole lines only; the file's last bytes after its last LF are an
// unfinished line and are left out, and so is every line that ends in a bare LF (a closed
// fragment, a hidden pending line or note), but for a hidden outcome that a note follows.
// Pieces smaller than the cap: a fetch at the cap reads a few.
bool readBackwards(HistoryFile& file, uint64_t end, Fetched& fetched) {
    size_t capacity = 16 * 1024;
    ChunkBuffer buffer;
    std::vector<size_t> starts;
    while (end > 0) {
        uint64_t begin = end > capacity ? end - capacity : 0;
        size_t size = static_cast<size_t>(end - begin);
        char* data = buffer.hold(size);
        if (!file.readAt(begin, data, size))
            return false;
        // The chunk's first line starts after its first LF (the bytes before it belong to a
        // line that the next chunk reads whole).
        size_t from = 0;
        if (begin > 0) {
            const char* lf = nextLineFeed(data, data + size);
            if (lf >= data + size - 1) { // a line longer than the chunk
                if (capacity <= historyFetchCap + 2) {
                    capacity *= 2; // read more of it
                    continue;
                }
                Read past = pastLongLine(file, fetched, begin, end, data, capacity);
                if (past != Read::On)
                    return past == Read::Full;
                continue;
            }
            from = static_cast<size_t>(lf - data) + 1;
        }
        if (!addLinesOf(fetched, data, begin, from, size, starts))
            return true;
        end = begin + from;
    }
    return true;
}

} // namespace

bool fetchHistory(HistoryFile& file, uint64_t size, std::string& history) {
    Fetched fetched(history, file);
    return readBackwards(file, size, fetched);
}

} // namespace telvora
