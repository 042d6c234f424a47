// Where the process looks for the DLLs it loads by plain name.
#pragma once

namespace win {

// From now on a DLL loaded by plain name comes from the program's own folder or System32
// only: never from the current folder nor from a folder on PATH. Called first thing in a
// program, before it loads anything.
void loadDllsOnlyFromProgramAndSystemFolders();

} // namespace win
