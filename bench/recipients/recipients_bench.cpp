// TELVORA.dll's half of bench/recipients/run.sh: sends a three-part text to 1, 2, 4 and
// maxRecipients numbers, through the proxy to the gateway that with-gateway.sh started, and
// prints, for each count of numbers, the median time from TELVORA_Send to status 0 and that
// time per request (one request a part a number), in milliseconds.
//   recipients_bench ROUNDS URL [CA]     CA: the file for TELVORA.ini's ca line (https)
#include "bench/chain_library.h"
#include "bench/median.h"
#include "telvora/recipients.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string numbers(size_t n) {
    std::string field;
    for (size_t i = 0; i < n; ++i)
        field.append(i ? "; " : "").append("+40 700 000 2").append(std::to_string(10 + i));
    return field;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    std::string url = argc > 2 ? argv[2] : environment("GATEWAY_SENDSMS_URL");
    auto folder = libraryFolder("recipients-bench", url, argc > 3 ? argv[3] : "");

    // 400 GSM characters: three parts of 153.
    std::string text;
    while (text.size() < 400)
        text += "a text of three parts to each of several numbers; ";
    text.resize(400);

    int failures = 0;
    {
        ChainSender sender(folder);
        if (!sender.ok())
            return 2;
        auto once = [&](const std::string& destination) {
            ChainSender::Timed sent = sender.send(destination, text, true);
            if (!sent.delivered)
                ++failures;
            return sent.ms;
        };
        once(numbers(1)); // warm-up: the first send loads the sockets and TLS
        std::printf("numbers  requests  median ms  ms a request\n");
        for (size_t n : {size_t{1}, size_t{2}, size_t{4}, telvora::maxRecipients}) {
            std::vector<double> times;
            for (int i = 0; i < rounds; ++i)
                times.push_back(once(numbers(n)));
            double middle = median(times);
            std::printf("%7zu  %8zu  %9.1f  %12.1f\n", n, n * 3, middle, middle / double(n * 3));
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (failures)
        std::printf("%d sends failed\n", failures);
    return failures == 0 ? 0 : 1;
}
