// A gateway's answer as the history and the about display quote it.
#pragma once

#include <string>
#include <string_view>

namespace telvora {

// The answer's first line, at most 200 bytes (cut where a character starts), in UTF-8 with no
// control characters. The answer's encoding is the gateway's: taken as UTF-8 when it is valid
// UTF-8, else as Windows-1252 (Latin-1 and the characters Windows adds to it), which every byte
// means something in, so a gateway that answers "Accepté" in Latin-1 is quoted as it meant.
std::string answerLine(std::string_view body);

} // namespace telvora
