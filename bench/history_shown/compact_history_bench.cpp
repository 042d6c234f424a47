// How long smsdesk-compact's window stops answering while it shows a fetched history, by the
// history's size and at the library's cap (target: at most 500 ms).
//
// Run: scripts/with-wine.sh scripts/wine.sh build/win64/tests/compact_history_bench.exe [KiB...]
#include "bench/history_shown/history_shown.h"
#include "compact/Form1.h"
#include "tests/support/ui_test.h"

using compact::Form1;

int wmain(int argc, wchar_t** argv) {
    ui::TApplication::instance().initialize();
    Fake_Reset();
    Form1->show();
    uitest::waitFor([] { return false; }, std::chrono::milliseconds(300));
    history_bench::run({.name = "smsdesk-compact",
                        .window = Form1->handle(),
                        .startFetch = [] { uitest::click(Form1->CmdGetHistory->handle()); },
                        .tick = [] { Form1->TimerHistory->OnTimer(); },
                        .clear = [] { Form1->txtSMS->setText(L""); }},
                       argc, argv);
    Form1.unload();
    return 0;
}
