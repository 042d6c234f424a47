// The gateway library's entry points: the one list of them, in the order the programs look
// them up by name. Each line is
//   TELVORA_ENTRY_POINT(exported name, the programs' slot for it, ordinal,
//                       bytes of arguments on i686, needed for, return type, (parameters))
// Everything else is made from it: the declarations and function types (api/telvora.h), the
// programs' table, look-ups and checks (client/), the .def files of the library, the import
// library and the fakes (api/entry_point_defs.cmake), and the i686 release check. The bytes of
// arguments are what a stdcall entry point removes on i686; api/telvora.h checks them against
// the parameters.
//
// No include guard: each use includes it with TELVORA_ENTRY_POINT defined to make what it
// needs, and undefines it after.

// clang-format off

// Starts a transaction; may return before it ends. Texts are ANSI, never null.
TELVORA_ENTRY_POINT(TELVORA_Send, send, 4, 24, EveryTransaction, void, (const char* ownNumber, const char* pin, const char* destination, const char* text, api::RequestKind requestKind, HWND progressBar))
// The running transaction's status (api::Status).
TELVORA_ENTRY_POINT(TELVORA_GETSendStat, getSendStat, 3, 0, EveryTransaction, int32_t, ())
// "host:port", user and password for the next transaction; blank user = no auth.
TELVORA_ENTRY_POINT(TELVORA_SetProxy, setProxy, 5, 12, EveryTransaction, void, (const char* server, const char* user, const char* password))
// Writes the fetched history and a NUL; the buffer holds at least length + 2 bytes.
TELVORA_ENTRY_POINT(TELVORA_GETHistory, getHistory, 1, 4, HistoryFetch, void, (char* buffer))
// The library's own about display.
TELVORA_ENTRY_POINT(TELVORA_About, about, 6, 0, AboutDisplay, void, ())
// Byte length of the fetched history text; 0 = none.
TELVORA_ENTRY_POINT(TELVORA_GETHistoryLength, getHistoryLength, 2, 0, HistoryFetch, int32_t, ())

// clang-format on
