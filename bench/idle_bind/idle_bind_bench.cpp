// A library that keeps its SMPP bind, idle: the process's memory loaded, bound after one send,
// and after the idle time; run.sh reads each thread's context switches from Linux meanwhile.
// Prints "sending" a second before its send, "bound" once the bind stands and "idle over" once
// the time is up, then waits 3 s more for run.sh to look.
#include "api/telvora.h"
#include "bench/chain_library.h"

#include <psapi.h>

#include <cstdio>

namespace {

// The system's figures for the process (Wine's: the working set and the committed memory).
void printMemory(const char* when) {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(),
                            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    auto kib = [](SIZE_T bytes) { return static_cast<unsigned long long>(bytes / 1024); };
    std::printf("%-12s private %llu KiB, pagefile %llu KiB, working set %llu KiB\n", when,
                kib(counters.PrivateUsage), kib(counters.PagefileUsage),
                kib(counters.WorkingSetSize));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    // stay-bound as given (0: a send unbinds at its end, for comparison); none: its default.
    const std::string stay = argc > 2 ? "stay-bound=" + std::string(argv[2]) + "\n" : "";
    printMemory("started:");
    const std::string systemId = environment("GATEWAY_SMPP_SYSTEM_ID") + "-idle";
    auto folder = libraryFolder("idle-bind", environment("GATEWAY_SMPP_URL"), "",
                                "system-id=" + systemId + "\n" + stay);
    ChainSender sender(folder, environment("GATEWAY_SMPP_PASSWORD"));
    if (!sender.ok())
        return 1;
    printMemory("loaded:");
    std::printf("sending\n");
    std::fflush(stdout);
    Sleep(1000); // run.sh notes the threads there are before the send
    if (!sender.send("+40700000002", "idle bind", false, 10).delivered)
        return 2;
    Sleep(1000);
    printMemory("bound:");
    std::printf("bound\n");
    std::fflush(stdout);
    Sleep(seconds * 1000);
    printMemory("idle over:");
    std::printf("idle over\n");
    std::fflush(stdout);
    Sleep(3000);
    return 0;
}
