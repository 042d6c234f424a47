// The SMPP recorder's cost a receipt: 1,000 delivery receipts recorded through DeliveryRecorder
// into an account's history of 10,000 lines (5,000 messages sent, each an outcome and its ids
// note), one receipt a write and then 50 a write, each run on a fresh copy of that history.
// Every receipt names another message: half by the same id in lower case, half by its value in
// decimal (crossed), as providers write them. Prints the medians of the runs: the time a receipt
// and a history write.
//
// Run: scripts/with-wine.sh scripts/wine.sh build/<dir>/bench/receipts/receipts_bench.exe [RUNS]
#include "bench/bench_clock.h"
#include "bench/median.h"
#include "telvora/gateways/delivery_recorder.h"
#include "telvora/smpp/command_status.h"
#include "telvora/store/delivery_notes.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* account = "+40700900001";
constexpr size_t messages = 5000, receipts = 1000;

std::string numberOf(size_t message) {
    return "+40700" + std::to_string(100000 + message);
}

// A submit_sm_resp's id, in hex with capitals as many providers give it, and its value.
unsigned long long valueOf(size_t message) {
    return 0x5A3F000000ull + message * 7919;
}
std::string idOf(size_t message) {
    char id[24];
    std::snprintf(id, sizeof id, "%010llX", valueOf(message));
    return id;
}

// The id as receipt number r gives it: every fifth message, by its id or its value in decimal.
std::string receiptedId(size_t r) {
    size_t message = r * (messages / receipts);
    if (r % 2)
        return std::to_string(valueOf(message));
    std::string id = idOf(message);
    for (char& c : id)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

telvora::Delivered delivered(size_t r) {
    telvora::Delivered d;
    d.sequence = static_cast<std::uint32_t>(r + 1);
    d.message.source = {1, 1, numberOf(r * (messages / receipts)).substr(1)};
    d.message.destination = {1, 1, std::string(account).substr(1)};
    d.message.esmClass = 0x04;
    std::string text = "id:" + receiptedId(r) +
                       " sub:001 dlvrd:001 submit date:2701031159 done date:2701031200 "
                       "stat:DELIVRD err:000 text:Hello";
    d.message.shortMessage.assign(text.begin(), text.end());
    return d;
}

// The history of 5,000 settled messages, written in one append.
bool writeHistory(const telvora::HistoryStore& store) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::string text = "See you at the station at six, the usual platform";
    return store.appendComposed(account, [&](telvora::HistoryFile&, uint64_t,
                                             std::vector<telvora::HistoryStore::NewLine>& lines) {
        for (size_t m = 0; m < messages; ++m) {
            std::string number = numberOf(m), id = idOf(m);
            lines.push_back({telvora::historyLine(now, telvora::Direction::Sent, number, text) +
                             "  [message id " + id + "]  [1 SMS]"});
            lines.push_back({telvora::idsNote({number, telvora::messageStart(text), {id}}), true});
        }
        return true;
    });
}

size_t count(const std::string& bytes, const std::string& what) {
    size_t n = 0;
    for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1))
        ++n;
    return n;
}

// One run: the receipts recorded, batch a write, into a fresh copy of the history. The seconds
// it took; a negative value when the copy failed, or a receipt was not answered ESME_ROK or did
// not find its message.
double recordAll(const telvora::HistoryStore& store, const std::filesystem::path& copy,
                 size_t batch) {
    const std::filesystem::path file(store.fileOf(account));
    if (!CopyFileW(copy.c_str(), file.c_str(), FALSE))
        return -1;
    std::vector<telvora::Delivered> all;
    for (size_t r = 0; r < receipts; ++r)
        all.push_back(delivered(r));
    size_t accepted = 0;
    telvora::DeliveryRecorder recorder(store, account, [&](std::uint32_t, std::uint32_t status) {
        accepted += status == telvora::smpp::ESME_ROK;
    });
    double start = now();
    for (size_t r = 0; r < receipts; r += batch)
        recorder.take(std::span(all).subspan(r, std::min(batch, receipts - r)), 0,
                      telvora::HistoryStore::noDeadline);
    double took = now() - start;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (accepted != receipts || count(bytes.str(), ", receipt for +") != receipts)
        return -1;
    return took;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::filesystem::path root =
        std::filesystem::path(temp) / ("receipts-bench-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    telvora::HistoryStore store((root / "home").wstring());
    const std::filesystem::path copy = root / "history.copy";
    if (!writeHistory(store)) {
        std::printf("the history could not be written\n");
        return 1;
    }
    std::filesystem::copy_file(std::filesystem::path(store.fileOf(account)), copy);
    std::printf("history: %zu lines, %ju bytes; %zu receipts\n", 2 * messages,
                static_cast<std::uintmax_t>(std::filesystem::file_size(copy)), receipts);

    const size_t batches[] = {1, 50};
    std::vector<double> seconds[2];
    for (int run = 0; run < runs; ++run)
        for (size_t b = 0; b < 2; ++b) {
            double took = recordAll(store, copy, batches[b]);
            if (took < 0) {
                std::printf("a run failed: a receipt was not recorded for its message\n");
                std::filesystem::remove_all(root);
                return 1;
            }
            seconds[b].push_back(took);
        }
    std::filesystem::remove_all(root);
    for (size_t b = 0; b < 2; ++b) {
        double whole = median(seconds[b]);
        size_t writes = (receipts + batches[b] - 1) / batches[b];
        std::printf("%2zu a write: %.2f s in all (median of %d), %.3f ms a receipt, %.3f ms a "
                    "write (%zu writes)\n",
                    batches[b], whole, runs, whole * 1e3 / receipts, whole * 1e3 / writes, writes);
    }
    return 0;
}
