// bench/sms_parts/run.sh's program: the time the library takes to split a 160-character text
// into SMS and convert it for the gateway (telvora::smsText and each part's UTF-8), against
// the time of a whole send of the same text through the gateway that with-gateway.sh started.
//   sms_parts_bench [SENDS]
#include "bench/bench_clock.h"
#include "bench/chain_library.h"
#include "bench/median.h"
#include "api/telvora.h"
#include "telvora/sms_text.h"
#include "win/text.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What the library does with a text before it sends it: every part's body.
size_t splitAndConvert(const std::string& ansi) {
    telvora::SmsText text = telvora::smsText(ansi);
    size_t bytes = 0;
    for (size_t part = 0; part < text.partCount(); ++part)
        bytes += (text.partCount() > 1 ? text.partUtf8(part) : text.utf8()).size();
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    int sends = argc > 1 ? std::atoi(argv[1]) : 30;
    if (environment("GATEWAY_SENDSMS_URL").empty()) {
        std::fprintf(stderr, "run through bench/sms_parts/run.sh\n");
        return 2;
    }
    // 160 characters that this process's ANSI code page holds, with extension characters: one
    // GSM SMS of 160 septets would not hold them, so it goes as two parts.
    std::wstring typed;
    while (typed.size() < 160)
        typed += L"Caf\u00e9 5 \u20ac {ok} ";
    typed.resize(160);
    const std::string ansi = win::ansiFromUtf16(typed);

    // Splitting and converting: the median of batches of 1000, per text.
    std::vector<double> split;
    volatile size_t sink = 0;
    for (int batch = 0; batch < 30; ++batch) {
        double start = nowMs();
        for (int i = 0; i < 1000; ++i)
            sink = sink + splitAndConvert(ansi);
        split.push_back((nowMs() - start) / 1000);
    }

    auto folder = libraryFolder("sms-parts-bench", environment("GATEWAY_SENDSMS_URL"));

    std::vector<double> send;
    int failures = 0;
    {
        ChainSender sender(folder);
        if (!sender.ok())
            return 2;
        for (int i = 0; i < sends + 3; ++i) {
            ChainSender::Timed sent = sender.send("+40700000009", ansi, false);
            if (!sent.delivered)
                ++failures;
            if (i >= 3) // the first three warm up
                send.push_back(sent.ms);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    double splitMs = median(split), sendMs = median(send);
    double share = 100 * splitMs / sendMs;
    std::printf("A 160-character text (2 GSM parts), %d sends through the chain on loopback\n",
                sends);
    std::printf("  splitting and converting, median:   %9.4f ms\n", splitMs);
    std::printf("  TELVORA_Send to status 0, median:   %9.2f ms\n", sendMs);
    std::printf("  share of the send: %.3f %% (target under 1 %%): %s\n", share,
                share < 1 ? "met" : "NOT met");
    return failures == 0 ? 0 : 1;
}
