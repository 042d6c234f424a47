// What a history file holds beside its lines' texts: the mark of a pending line (a send that has
// begun, history_pending.h) and the note that names the pending line an outcome replaces. No
// Windows header: the fetch that reads them is also built natively and fuzzed (tests/native/).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telvora {

// What a pending line ends with in the file: all that a version which does not know pending
// lines shows, true while its send runs and after a cut-off one alike.
inline constexpr std::string_view pendingMark = "  [sending, outcome not recorded yet]";
// What a fetch shows instead once no one holds the line's lock: its send ended, by its
// process's end or with its outcome still waiting for room (the backlog), and no outcome was
// written.
inline constexpr std::string_view endedMark = "  [outcome not recorded]";

// The hidden line (it ends in a bare LF) that follows the line of an outcome written in place
// of a pending line: how many bytes before its own start that pending line starts. A fetch
// shows the outcome and not the pending line, whichever of them is still hidden.
std::string settlingNote(uint64_t distance);
// The distance that a line (without its LF) gives, when it is such a note.
std::optional<uint64_t> settlingDistance(std::string_view line);

} // namespace telvora
