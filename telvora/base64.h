// Base64 (RFC 4648), for Basic authorization.
#pragma once

#include <string>
#include <string_view>

namespace telvora {

std::string base64(std::string_view bytes);

} // namespace telvora
