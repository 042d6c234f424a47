// How long smsdesk's window stops answering while it shows a fetched history, by the
// history's size and at the library's cap (target: at most 500 ms).
//
// Run: scripts/with-wine.sh scripts/wine.sh build/win64/tests/sender_history_bench.exe [KiB...]
#include "bench/history_shown/history_shown.h"
#include "sender/Unit1.h"
#include "tests/support/ui_test.h"

#include <memory>

using sender::Form1;

int wmain(int argc, wchar_t** argv) {
    ui::TApplication::instance().initialize();
    auto form1 = std::make_unique<sender::TForm1>(POINT{577, 264});
    Form1 = form1.get();
    Form1->show();
    uitest::waitFor([] { return false; }, std::chrono::milliseconds(300));
    history_bench::run({.name = "smsdesk",
                        .window = Form1->handle(),
                        .startFetch = [] { uitest::click(Form1->ButtHistory->handle()); },
                        .tick = [] { Form1->Timer2->OnTimer(); },
                        .clear = [] { Form1->edSMS->setText(L""); }},
                       argc, argv);
    return 0;
}
