// What the benchmarks through the real gateway chain share: the services that with-gateway.sh
// started (found through the environment), a copy of TELVORA.dll in a folder of its own whose
// TELVORA.ini names the gateway, and timed sends through it.
#pragma once

#include "api/telvora.h"
#include "bench/bench_clock.h"
#include "win/procedure.h"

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
// TELVORA.dll (TELVORA_DLL_PATH) and a TELVORA.ini that names url (and ca, when given), then
// more lines of [gateway] (settings: "window = 20\n..."); the library's history goes into it
// too (TELVORA_HOME).
inline std::filesystem::path libraryFolder(const std::string& name, const std::string& url,
                                           const std::string& ca = "",
                                           const std::string& settings = "") {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    auto folder =
        std::filesystem::path(temp) / (name + "-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(TELVORA_DLL_PATH, folder / L"TELVORA.dll",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(folder / L"TELVORA.ini") << "[gateway]\nurl=" << url << "\n"
                                           << (ca.empty() ? "" : "ca=" + ca + "\n") << settings;
    SetEnvironmentVariableW(L"TELVORA_HOME", (folder / L"store").c_str());
    return folder;
}

// The copy in a library folder, loaded, sending one text at a time with the chain's account
// (the PIN: the sendsms user's, or pin when given: the test SMSC's password).
class ChainSender {
  public:
    explicit ChainSender(const std::filesystem::path& folder, const std::string& pin = "")
        : module_(LoadLibraryW((folder / L"TELVORA.dll").c_str())),
          send_(win::procedure<api::TELVORA_Send_fn>(module_, "TELVORA_Send")),
          status_(win::procedure<api::TELVORA_GETSendStat_fn>(module_, "TELVORA_GETSendStat")),
          setProxy_(win::procedure<api::TELVORA_SetProxy_fn>(module_, "TELVORA_SetProxy")) {
        if (!pin.empty())
            pin_ = pin;
    }
    ~ChainSender() {
        if (module_) {
            Sleep(100); // the last worker goes before the library does
            FreeLibrary(module_);
        }
    }
    ChainSender(const ChainSender&) = delete;
    ChainSender& operator=(const ChainSender&) = delete;

    bool ok() const { return send_ && status_ && setProxy_; }

    struct Timed {
        double ms;      // from TELVORA_Send to its end
        bool delivered; // the end was 0
    };
    // Sends text to destination, through the proxy that with-gateway.sh started or directly,
    // and waits for the end, reading the status as fast as it can, or every pollMs (a send
    // whose lanes need the processor).
    Timed send(const std::string& destination, const std::string& text, bool throughProxy,
               DWORD pollMs = 0) {
        if (throughProxy)
            setProxy_(proxy_.c_str(), proxyUser_.c_str(), proxyPassword_.c_str());
        else
            setProxy_("", "", "");
        double start = nowMs();
        send_(own_.c_str(), pin_.c_str(), destination.c_str(), text.c_str(), api::RequestKind::Send,
              nullptr);
        int32_t s;
        while ((s = status_()) != 0 && s != -1)
            Sleep(pollMs);
        return {nowMs() - start, s == 0};
    }

  private:
    HMODULE module_;
    api::TELVORA_Send_fn send_;
    api::TELVORA_GETSendStat_fn status_;
    api::TELVORA_SetProxy_fn setProxy_;
    std::string own_ = environment("GATEWAY_ACCOUNT_USER");
    std::string pin_ = environment("GATEWAY_ACCOUNT_PIN");
    std::string proxy_ = environment("GATEWAY_PROXY");
    std::string proxyUser_ = environment("GATEWAY_PROXY_USER");
    std::string proxyPassword_ = environment("GATEWAY_PROXY_PASSWORD");
};
