// TELVORA.dll's half of bench/gateway_send/run.sh: sends through the proxy to the gateway
// that with-gateway.sh started, and prints the time from TELVORA_Send to status 0 of each
// send, in milliseconds, one a line.
//   gateway_send_bench COUNT URL [CA]     CA: the file for TELVORA.ini's ca line (https)
// The status is read as fast as the bench can, so that what is measured is the library, not a
// caller's poll interval.
#include "bench/chain_library.h"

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
        ChainSender sender(folder);
        if (!sender.ok())
            return 2;
        for (int i = 0; i < count; ++i) {
            ChainSender::Timed sent = sender.send("+40700000009", "benchmark message", true);
            if (!sent.delivered)
                ++failures;
            std::printf("%.3f\n", sent.ms);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return failures == 0 ? 0 : 1;
}
