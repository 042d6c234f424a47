// TELVORA.dll's half of bench/gateway_send/run.sh: sends through the proxy to the gateway
// that with-gateway.sh started, and prints the time from TELVORA_Send to status 0 of each
// send, in milliseconds, one a line.
//   gateway_send_bench COUNT URL [CA]     CA: the file for TELVORA.ini's ca line (https) The status
//   is read as fast as the bench can, so that
// what is measured is the library, not a caller's poll interval.
#include "bench/bench_clock.h"
#include "bench/chain_library.h"
#include "api/telvora.h"
#include "win/procedure.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 30;
    std::string url = argc > 2 ? argv[2] : environment("GATEWAY_SENDSMS_URL");
    auto folder = libraryFolder("gateway-bench", url, argc > 3 ? argv[3] : "");

    int failures = 0;
    {
        HMODULE module = LoadLibraryW((folder / L"TELVORA.dll").c_str());
        auto send = win::procedure<telvora::Send_fn>(module, "TELVORA_Send");
        auto status = win::procedure<telvora::GETSendStat_fn>(module, "TELVORA_GETSendStat");
        auto setProxy = win::procedure<telvora::SetProxy_fn>(module, "TELVORA_SetProxy");
        if (!send || !status || !setProxy)
            return 2;
        std::string proxy = environment("GATEWAY_PROXY"), user = environment("GATEWAY_PROXY_USER"),
                    password = environment("GATEWAY_PROXY_PASSWORD"),
                    own = environment("GATEWAY_ACCOUNT_USER"),
                    pin = environment("GATEWAY_ACCOUNT_PIN");
        for (int i = 0; i < count; ++i) {
            setProxy(proxy.c_str(), user.c_str(), password.c_str());
            double start = nowMs();
            send(own.c_str(), pin.c_str(), "+40700000009", "benchmark message",
                 telvora::SendMessage, nullptr);
            int32_t s;
            while ((s = status()) != 0 && s != -1)
                Sleep(0);
            double took = nowMs() - start;
            if (s != 0)
                ++failures;
            std::printf("%.3f\n", took);
        }
        // Let the last worker go before the library does.
        Sleep(100);
        FreeLibrary(module);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return failures == 0 ? 0 : 1;
}
