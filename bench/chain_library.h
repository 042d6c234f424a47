// What the benchmarks through the real gateway chain share: the services that with-gateway.sh
// started (found through the environment), and a copy of TELVORA.dll in a folder of its own
// whose TELVORA.ini names the gateway.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A variable that with-gateway.sh set; empty when it is missing.
inline std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A folder in the temporary folder, named for the benchmark and this process, holding a copy of
// TELVORA.dll (TELVORA_DLL_PATH) and a TELVORA.ini that names url (and ca, when given); the
// library's history goes into it too (TELVORA_HOME).
inline std::filesystem::path libraryFolder(const std::string& name, const std::string& url,
                                           const std::string& ca = "") {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    auto folder =
        std::filesystem::path(temp) / (name + "-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(TELVORA_DLL_PATH, folder / L"TELVORA.dll",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(folder / L"TELVORA.ini") << "[gateway]\nurl=" << url << "\n"
                                           << (ca.empty() ? "" : "ca=" + ca + "\n");
    SetEnvironmentVariableW(L"TELVORA_HOME", (folder / L"store").c_str());
    return folder;
}
