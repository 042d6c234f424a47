#include "client/binding.h"

namespace client {
namespace {

// The system loader resolved these by ordinal before any of our code ran.
EntryPoints imported() {
    EntryPoints linked;
#define TELVORA_ENTRY_POINT(exported, slot, ordinal, bytes, neededFor, returns, parameters)        \
    linked.slot = exported;
#include "api/entry_point_list.h"
#undef TELVORA_ENTRY_POINT
    return linked;
}

} // namespace

void bind() {}

LibraryCalls& libraryCalls() {
    static LibraryCalls linked{imported()};
    return linked;
}

} // namespace client
