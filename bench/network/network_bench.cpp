// TELVORA.dll's half of bench/network/run.sh: sends the text in TEXT_FILE (which run.sh made,
// and splits the same way for curl) to NUMBERS numbers through the proxy that with-gateway.sh
// started, to the gateway at URL (behind the run's delaying relay), ROUNDS times, and prints
// each send's time from TELVORA_Send to its end in milliseconds and its status, a send a line
// ("1234.5 0").
//   network_bench ROUNDS URL CA NUMBERS TEXT_FILE [--direct] [SETTING...]
// --direct: not through the proxy. Each SETTING is one more line of TELVORA.ini's [gateway]
// ("window = 20"). An smpp:// or smpps:// URL is the test SMSC's: its system-id and password
// come from with-gateway.sh's environment.
// First, one send of one SMS through the chain without the delay (GATEWAY_HTTPS_URL), from a
// copy of its own: it loads the sockets and TLS into the process, and opens none of the
// relay's connections that run.sh counts.
#include "bench/chain_library.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// "+40 700 000 210; +40 700 000 211; ..."
std::string numbers(int n) {
    std::string field;
    for (int i = 0; i < n; ++i)
        field.append(i ? "; " : "").append("+40 700 000 ").append(std::to_string(210 + i));
    return field;
}

bool isSmpp(const std::string& url) {
    return url.rfind("smpp://", 0) == 0 || url.rfind("smpps://", 0) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "network_bench ROUNDS URL CA NUMBERS TEXT_FILE\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const std::string url = argv[2], ca = argv[3];
    const int count = std::atoi(argv[4]);
    std::ostringstream read;
    read << std::ifstream(argv[5], std::ios::binary).rdbuf();
    const std::string text = read.str();
    bool throughProxy = true;
    std::string settings;
    for (int i = 6; i < argc; ++i) {
        if (std::string(argv[i]) == "--direct")
            throughProxy = false;
        else
            settings.append(argv[i]).append("\n");
    }
    std::string pin;
    if (isSmpp(url)) {
        settings += "system-id = " + environment("GATEWAY_SMPP_SYSTEM_ID") + "\n";
        // Each round connects and binds, as the figures always counted it, unless told.
        if (settings.find("stay-bound") == std::string::npos)
            settings += "stay-bound = 0\n";
        pin = environment("GATEWAY_SMPP_PASSWORD");
    }

    int failures = 0;
    auto warm = libraryFolder("network-bench-warm-up", environment("GATEWAY_HTTPS_URL"), ca);
    {
        ChainSender sender(warm);
        if (!sender.ok() || !sender.send(numbers(1), "warm-up", true, 1).delivered)
            std::fprintf(stderr, "the warm-up send failed\n");
    }
    auto folder = libraryFolder("network-bench", url, ca, settings);
    {
        ChainSender sender(folder, pin);
        if (!sender.ok())
            return 2;
        for (int i = 0; i < rounds; ++i) {
            ChainSender::Timed sent = sender.send(numbers(count), text, throughProxy, 1);
            if (!sent.delivered)
                ++failures;
            std::printf("%.1f %d\n", sent.ms, sent.delivered ? 0 : -1);
            std::fflush(stdout);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(warm, ignored);
    std::filesystem::remove_all(folder, ignored);
    return failures == 0 ? 0 : 1;
}
