// The gateway library's entry points, as every part of smsdesk sees them: declared from their
// one list (api/entry_point_list.h), with the values that cross them in namespace api.
// stdcall on i686: the library removes the arguments.
#pragma once

#include <windows.h>
#include <cstdint>
#include <type_traits>

namespace api {

// What TELVORA_GETSendStat reports; any other value is "no news". Unscoped, so that it
// compares with the int32_t the entry point returns; written api::Status::Finished all the same.
enum Status : int32_t {
    Finished = 0,
    Connecting = 1,
    LoggingIn = 2,
    Working = 3, // sending the message, or fetching the history
    Failed = -1,
};

// The fifth argument of TELVORA_Send. The library refuses any other value.
enum class RequestKind : int32_t {
    Send = 0,
    FetchHistory = 1,
};

// What a program needs an entry point for: every transaction calls some, a history fetch
// some more, and the about button one.
enum class NeededFor {
    EveryTransaction,
    HistoryFetch,
    AboutDisplay,
};

} // namespace api

extern "C" {
#define TELVORA_ENTRY_POINT(exported, slot, ordinal, bytes, neededFor, returns, parameters)        \
    returns WINAPI exported parameters;
#include "api/entry_point_list.h"
#undef TELVORA_ENTRY_POINT
}

namespace api {

// The type of each entry point's address: api::TELVORA_Send_fn and so on.
#define TELVORA_ENTRY_POINT(exported, slot, ordinal, bytes, neededFor, returns, parameters)        \
    using exported##_fn = decltype(&::exported);
#include "api/entry_point_list.h"
#undef TELVORA_ENTRY_POINT

// The bytes a stdcall function removes on i686: each argument takes 4-byte slots.
template <typename Signature> struct I686ArgumentBytes;
template <typename Returns, typename... Parameters>
struct I686ArgumentBytes<Returns(Parameters...)> {
    static constexpr int value =
        (0 + ... +
         (std::is_pointer_v<Parameters> ? 4 : (static_cast<int>(sizeof(Parameters)) + 3) / 4 * 4));
};

// The import library's decorated names and the release check take the list's bytes.
#define TELVORA_ENTRY_POINT(exported, slot, ordinal, bytes, neededFor, returns, parameters)        \
    static_assert(I686ArgumentBytes<returns parameters>::value == bytes,                           \
                  #exported ": its bytes of arguments in api/entry_point_list.h are not those of " \
                            "its parameters");
#include "api/entry_point_list.h"
#undef TELVORA_ENTRY_POINT

} // namespace api
