// libFuzzer: a history's fetch (telvora/store/history_fetch.h) over a file in memory. The
// input's first byte picks how its other bytes make the file:
// - even: the bytes are the file, any damage included; a byte 0xFF, n, k repeats the file's last
//   k % 16 + 1 bytes until n KiB more are there (n = 0: a byte 0xFF), so that lines longer than
//   the fetch's cap and its pieces come from short inputs. Bit p % 8 of the second byte says
//   whether the pending line at p is still held. The fetch must be what a plain walk over the
//   file's lines, oldest to newest, makes of it.
// - odd: the bytes are what writers did to the file, as the store does it: lines appended,
//   pending lines written, settled (their process cut off after any of the three writes) or
//   withdrawn, lines cut short by a crash, and the hidden notes of SMPP deliveries (a message's
//   ids, after its outcome or on their own; a receipt recorded; delivery_notes.h) of any bytes.
//   The fetch must show each line once, as its latest state says: a pending line or its
//   outcome, never both and never neither, newest first, and no note. The delivery notes read
//   from the file, whole and as it grew after each write, must be those written.
// In both: never more than the cap, no NUL, valid UTF-8 from a file of valid UTF-8, no read
// past the file's end, and a pending line's lock asked about only where a line starts.
#include "telvora/store/delivery_notes.h"
#include "telvora/store/history_fetch.h"
#include "telvora/store/history_marks.h"
#include "telvora/utf8_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using telvora::historyFetchCap;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "history_fuzz: %s\n", what);
        std::abort();
    }
}

// The file in memory; which pending lines are held is the caller's.
class MemoryFile : public telvora::HistoryFile {
  public:
    MemoryFile(const std::string& bytes, std::function<bool(uint64_t)> held)
        : bytes_(bytes), held_(std::move(held)) {}

    bool readAt(uint64_t position, char* buffer, size_t size) override {
        require(position <= bytes_.size() && size <= bytes_.size() - position,
                "a read past the file's end");
        std::copy_n(bytes_.data() + position, size, buffer);
        return true;
    }
    bool pendingLineHeld(uint64_t position) override {
        require(position < bytes_.size() && (position == 0 || bytes_[position - 1] == '\n'),
                "a lock asked about where no line starts");
        return held_(position);
    }

  private:
    const std::string& bytes_;
    std::function<bool(uint64_t)> held_;
};

std::string fetched(const std::string& file, std::function<bool(uint64_t)> held) {
    MemoryFile memory(file, std::move(held));
    std::string history;
    require(telvora::fetchHistory(memory, file.size(), history),
            "a fetch of a readable file failed");
    require(history.size() <= historyFetchCap, "a fetch over the cap");
    require(history.find('\0') == std::string::npos, "a NUL handed out");
    if (telvora::utf8::isValid(file))
        require(telvora::utf8::isValid(history), "invalid UTF-8 from a file of valid UTF-8");
    return history;
}

// What a fetch hands out, newest line first, until a line does not fit in what is left.
class Shown {
  public:
    bool add(std::string_view line) {
        size_t separator = first_ ? 0 : 2;
        if (text_.size() + separator + line.size() > historyFetchCap)
            return false;
        text_.append("\r\n", separator);
        for (char c : line)
            text_ += c == '\0' ? ' ' : c;
        first_ = false;
        return true;
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
    bool first_ = true;
};

// The file's bytes from the input (the even mode's expansion).
std::string expanded(std::span<const uint8_t> input) {
    constexpr size_t largest = 160 * 1024;
    std::string file;
    for (size_t i = 0; i < input.size() && file.size() < largest; ++i) {
        if (input[i] != 0xFF || i + 2 >= input.size()) {
            file += static_cast<char>(input[i]);
            continue;
        }
        size_t kib = input[i + 1], period = input[i + 2] % 16 + 1;
        i += 2;
        if (kib == 0) {
            file += '\xFF';
            continue;
        }
        if (file.empty())
            continue;
        period = std::min(period, file.size());
        size_t until = std::min(largest, file.size() + kib * 1024);
        for (size_t from = file.size() - period; file.size() < until; ++from)
            file += file[from];
    }
    return file;
}

// A line that shows, as a fetch shows it (nothing when a newer note named it): cut when longer
// than the cap, a pending line's mark as its lock says.
std::optional<std::string> shownLine(std::string_view line, uint64_t start,
                                     std::vector<uint64_t>& named,
                                     const std::function<bool(uint64_t)>& held) {
    constexpr size_t cutAt = 1024;
    if (line.size() > historyFetchCap) {
        size_t end = cutAt;
        while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
            --end;
        return std::string(line.substr(0, end)) + "... [cut: a damaged line of " +
               std::to_string(line.size()) + " bytes]";
    }
    if (!line.ends_with(telvora::pendingMark))
        return std::string(line);
    if (auto note = std::find(named.begin(), named.end(), start); note != named.end()) {
        named.erase(note);
        return std::nullopt;
    }
    if (held(start))
        return std::string(line);
    line.remove_suffix(telvora::pendingMark.size());
    return std::string(line) + std::string(telvora::endedMark);
}

// The fetch as a walk over the whole file's lines: each piece that an LF ends, newest first.
// A whole one (CR LF) shows; a hidden one (a bare LF) is a note, or the outcome just before the
// newest note, or nothing. A piece longer than the reader's largest piece (64 KiB, LF included)
// that does not start the file shows only when whole (cut); hidden, it is passed over.
std::string walked(const std::string& file, const std::function<bool(uint64_t)>& held) {
    constexpr uint64_t largestPiece = 64 * 1024;
    std::vector<std::pair<uint64_t, std::string_view>> pieces; // start, bytes before the LF
    for (size_t start = 0, lf; (lf = file.find('\n', start)) != std::string::npos; start = lf + 1)
        pieces.emplace_back(start, std::string_view(file).substr(start, lf - start));
    Shown shown;
    std::vector<uint64_t> named;
    uint64_t noteAt = ~0ull;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        auto [start, bytes] = *piece;
        bool whole = bytes.ends_with('\r');
        bool pastPieces =
            bytes.size() + 1 >= largestPiece && start + bytes.size() + 1 > largestPiece;
        std::optional<std::string> line;
        if (whole) {
            line = shownLine(bytes.substr(0, bytes.size() - 1), start, named, held);
        } else if (pastPieces) {
            continue;
        } else if (auto distance = telvora::settlingDistance(bytes)) {
            if (*distance <= start)
                named.push_back(start - *distance);
            noteAt = start;
        } else if (bytes.ends_with(' ') && start + bytes.size() + 1 == noteAt) {
            line = shownLine(bytes.substr(0, bytes.size() - 1), start, named, held);
        }
        if (line && !shown.add(*line))
            break;
    }
    return shown.text();
}

void checkDamagedFile(std::span<const uint8_t> input) {
    if (input.empty())
        return;
    const uint8_t heldBits = input[0];
    auto held = [heldBits](uint64_t position) { return (heldBits >> (position % 8) & 1) != 0; };
    const std::string file = expanded(input.subspan(1));
    require(fetched(file, held) == walked(file, held), "the fetch is not the walk over the lines");
}

// The odd mode: the store's writers at work, and what each line they wrote must show as.
class Writers {
  public:
    explicit Writers(std::span<const uint8_t> input) : input_(input) {}

    void run() {
        while (at_ < input_.size()) {
            switch (next() % 7) {
            case 0:
                append();
                break;
            case 1:
                writePending();
                break;
            case 2:
                settle();
                break;
            case 3:
                withdraw();
                break;
            case 4:
                crash();
                break;
            case 5:
                appendIdsNote();
                break;
            default:
                appendReceiptNote();
                break;
            }
            readNotes(growing_);
        }
    }

    // The delivery notes written, in the order written.
    const std::vector<telvora::SentIds>& idsNotes() const { return idsNotes_; }
    const std::vector<telvora::ReceiptKey>& receiptNotes() const { return receiptNotes_; }
    // The notes as read while the file grew, write by write.
    const telvora::DeliveryNotes& growing() const { return growing_; }
    void readNotes(telvora::DeliveryNotes& notes) const {
        MemoryFile memory(file_, [](uint64_t) { return false; });
        require(notes.update(memory, file_.size()), "the delivery notes could not be read");
    }

    const std::string& file() const { return file_; }
    bool held(uint64_t position) const { return heldAt_.contains(position); }

    // Every line that shows, newest first, up to the cap.
    std::string expected() const {
        std::vector<std::pair<uint64_t, std::string>> lines(shows_.begin(), shows_.end());
        for (const Pending& pending : open_) {
            std::string_view mark = held(pending.start) ? telvora::pendingMark : telvora::endedMark;
            lines.emplace_back(pending.start, pending.text + std::string(mark));
        }
        std::sort(lines.begin(), lines.end(), [](auto& a, auto& b) { return a.first > b.first; });
        Shown shown;
        for (auto& line : lines)
            if (!shown.add(line.second))
                break;
        return shown.text();
    }

  private:
    struct Pending {
        uint64_t start;
        std::string text; // without the mark
        uint64_t length;  // with the mark and the CR LF
    };

    uint8_t next() { return at_ < input_.size() ? input_[at_++] : 0; }

    // A text as the store keeps it: printable, valid UTF-8; no "[", so that no text of a
    // user's reads as a mark or a note.
    std::string text() {
        std::string text;
        for (size_t length = next() % 24; length > 0 && at_ < input_.size(); --length) {
            char c = static_cast<char>(next() & 0x7F);
            if (c == 0x7F)
                text += "\xC3\xA9";
            else
                text += c < ' ' ? static_cast<char>('a' + c % 26) : c == '[' ? '(' : c;
        }
        return text;
    }

    // Any bytes, as an id, a state or an err from the network may hold.
    std::string field() {
        std::string bytes;
        for (size_t length = next() % 6; length > 0 && at_ < input_.size(); --length)
            bytes += static_cast<char>(next());
        return bytes;
    }

    telvora::SentIds sentIds() {
        telvora::SentIds sent{"+4070" + std::to_string(next()), telvora::messageStart(text()), {}};
        for (size_t count = next() % 4 + 1; count > 0; --count)
            sent.partIds.push_back(field());
        return sent;
    }

    void appendIdsNote() {
        telvora::SentIds sent = sentIds();
        appendPoint();
        file_ += telvora::idsNote(sent) + "\n";
        idsNotes_.push_back(std::move(sent));
    }

    void appendReceiptNote() {
        uint8_t how = next();
        telvora::ReceiptKey key{field(), static_cast<telvora::smpp::ReceiptKind>(how % 3), field(),
                                field(), std::nullopt};
        if (how / 3 % 9 != 0)
            key.state = static_cast<telvora::smpp::ReceiptState>(how / 3 % 9);
        appendPoint();
        file_ += telvora::receiptNote(key) + "\n";
        receiptNotes_.push_back(std::move(key));
    }

    // Where a write goes: after a bare LF that closes what a crash left, which then shows when
    // all of it but its LF was there.
    uint64_t appendPoint() {
        if (!file_.empty() && file_.back() != '\n')
            file_ += '\n';
        if (cutBeforeItsLineFeed_)
            shows_.push_back(*cutBeforeItsLineFeed_);
        cutBeforeItsLineFeed_.reset();
        return file_.size();
    }

    void append() {
        std::string line = text();
        uint64_t start = appendPoint();
        file_ += line + "\r\n";
        shows_.emplace_back(start, line);
    }

    void writePending() {
        size_t count = next() % 3 + 1;
        uint8_t heldBits = next();
        std::string message = text();
        uint64_t start = appendPoint();
        for (size_t i = 0; i < count; ++i) {
            std::string line = "to 017" + std::to_string(i) + ", " + message;
            std::string bytes = line + std::string(telvora::pendingMark) + "\r\n";
            open_.push_back({start, line, bytes.size()});
            if (heldBits >> i & 1)
                heldAt_.insert(start);
            file_ += bytes;
            start += bytes.size();
        }
    }

    void hide(const Pending& pending) {
        file_[pending.start + pending.length - 2] = ' '; // its CR
        heldAt_.erase(pending.start);
    }

    // The outcome in three writes; the process may end after any of them (its lock goes).
    void settle() {
        if (open_.empty())
            return;
        Pending pending = open_[next() % open_.size()];
        uint8_t how = next();
        size_t writes = how % 3 + 1;
        std::string outcome = text();
        std::optional<telvora::SentIds> ids;
        if (how & 4)
            ids = sentIds(); // its SMS's ids, in the same write
        std::erase_if(open_, [&](const Pending& p) { return p.start == pending.start; });
        heldAt_.erase(pending.start);
        uint64_t start = appendPoint();
        uint64_t noteStart = start + outcome.size() + 2;
        file_ += outcome + " \n" + telvora::settlingNote(noteStart - pending.start) + "\n";
        if (ids) {
            file_ += telvora::idsNote(*ids) + "\n";
            idsNotes_.push_back(std::move(*ids));
        }
        shows_.emplace_back(start, outcome);
        if (writes >= 2)
            hide(pending);
        if (writes >= 3)
            file_[start + outcome.size()] = '\r';
    }

    void withdraw() {
        if (open_.empty())
            return;
        size_t which = next() % open_.size();
        hide(open_[which]);
        open_.erase(open_.begin() + static_cast<ptrdiff_t>(which));
    }

    // A line cut short by a crash: its start, or all of it but its LF.
    void crash() {
        std::string line = text();
        size_t kept = next() % (line.size() + 2);
        uint64_t start = appendPoint();
        file_ += (line + "\r").substr(0, kept);
        if (kept == line.size() + 1)
            cutBeforeItsLineFeed_.emplace(start, line);
    }

    std::span<const uint8_t> input_;
    size_t at_ = 0;
    std::string file_;
    std::vector<std::pair<uint64_t, std::string>> shows_; // appended lines and outcomes
    std::vector<Pending> open_;                           // neither settled nor withdrawn
    std::set<uint64_t> heldAt_;
    std::optional<std::pair<uint64_t, std::string>> cutBeforeItsLineFeed_;
    std::vector<telvora::SentIds> idsNotes_;
    std::vector<telvora::ReceiptKey> receiptNotes_;
    telvora::DeliveryNotes growing_;
};

void checkWrittenFile(std::span<const uint8_t> input) {
    Writers writers(input);
    writers.run();
    auto held = [&writers](uint64_t position) { return writers.held(position); };
    require(fetched(writers.file(), held) == writers.expected(),
            "the fetch shows a line twice, leaves one out, or shows it in a state it left");
    telvora::DeliveryNotes whole;
    writers.readNotes(whole);
    for (const telvora::DeliveryNotes* notes : {&std::as_const(whole), &writers.growing()}) {
        require(notes->sent() == writers.idsNotes(), "the ids notes read are not those written");
        require(notes->receipts() == writers.receiptNotes(),
                "the receipt notes read are not those written");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::span<const uint8_t> input(data + 1, size - 1);
    if (data[0] & 1)
        checkWrittenFile(input);
    else
        checkDamagedFile(input);
    return 0;
}
