// The gateway library's entry points as a table, made from their list (api/entry_point_list.h),
// and looking them up by name.
#pragma once

#include "api/telvora.h"
#include "win/procedure.h"

namespace client {

// One slot per entry point; one left null is not bound.
struct EntryPoints {
#define TELVORA_ENTRY_POINT(exported, slot, ordinal, bytes, neededFor, returns, parameters)        \
    api::exported##_fn slot = nullptr;
#include "api/entry_point_list.h"
#undef TELVORA_ENTRY_POINT
};

// Calls visit(slot, exported name, what it is needed for) for each entry point of the table,
// in the list's order.
template <typename Table, typename Visit> void forEachEntryPoint(Table& table, Visit&& visit) {
#define TELVORA_ENTRY_POINT(exported, slot, ordinal, bytes, neededFor, returns, parameters)        \
    visit(table.slot, #exported, api::NeededFor::neededFor);
#include "api/entry_point_list.h"
#undef TELVORA_ENTRY_POINT
}

// All of them, in the list's fixed order (TELVORA_Send first).
inline EntryPoints lookUpEntryPoints(HMODULE library) {
    EntryPoints found;
    forEachEntryPoint(found, [library](auto& slot, const char* name, api::NeededFor) {
        slot = win::procedure<std::remove_reference_t<decltype(slot)>>(library, name);
    });
    return found;
}

} // namespace client
