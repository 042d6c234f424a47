// smsdesk-compact's windows at the display scale of the run (96 by default;
// tests/support/on-display.sh runs these at 120, 144 and 192): their twips converted at the
// DPI, and again when moved to a monitor of another DPI.
#include "tests/compact/compact_fixture.h"
#include "tests/support/window_scales.h"

using scaletest::AutoSizeLabel;
using scaletest::Button;
using scaletest::Label;
using scaletest::Piece;
using scaletest::WrappingLabel;

namespace {

// Adds nothing to CompactTest but a suite name of its own, so these tests can be picked out by
// filter for a run at another display scale. Each test still gets a freshly shown main window and
// has it unloaded afterwards.
class CompactScale : public CompactTest {};

// A box given in twips, at 96 pixels per inch (15 twips to the pixel).
RECT twips(int left, int top, int width, int height) {
    // Takes width and height, not right and bottom. The division is integral, so a value that is
    // no multiple of 15 would lose its fraction; those listed below all divide exactly, as 1395 /
    // 15 = 93.
    return scaletest::box(left / 15, top / 15, width / 15, height / 15);
}

// Built before any test runs, when no window is up yet. So the table holds functions, and forms
// and handles are looked up only when a test calls them; a handle stored here would also go stale
// once TearDown unloads the form.
const std::vector<scaletest::Window> kWindows = {
    {"main window",
     [] { return static_cast<ui::TForm*>(&*Form1); },
     {3975 / 15, 5760 / 15},
     [] {
         // An entry without a fifth value keeps Piece's default kind, as the edits and the
         // progress bar do. CmdSEND, for one, comes to 112, 304 with a size of 54 by 23 pixels.
         return std::vector<Piece>{
             {"txtUSER", Form1->txtUSER->handle(), twips(240, 465, 1605, 315)},
             {"txtPASS", Form1->txtPASS->handle(), twips(1890, 465, 1950, 330)},
             {"Label1", Form1->Label1->handle(), twips(255, 240, 1410, 195), AutoSizeLabel},
             {"Label2", Form1->Label2->handle(), twips(1905, 240, 600, 195), AutoSizeLabel},
             {"txtTEL", Form1->txtTEL->handle(), twips(240, 1035, 1770, 330)},
             {"Label3", Form1->Label3->handle(), twips(255, 825, 885, 195), AutoSizeLabel},
             {"txtSMS", Form1->txtSMS->handle(), twips(225, 1740, 3615, 2115)},
             {"Label4", Form1->Label4->handle(), twips(255, 1485, 690, 195), AutoSizeLabel},
             {"CmdSEND", Form1->CmdSEND->handle(), twips(1680, 4560, 810, 345), Button},
             {"lblStatus", Form1->lblStatus->handle(), twips(210, 4020, 2445, 270), Label},
             {"CmdProxy", Form1->CmdProxy->handle(), twips(2160, 960, 1395, 405), Button},
             {"CmdGetHistory", Form1->CmdGetHistory->handle(), twips(2640, 4530, 1140, 345),
              Button},
             {"CmdAbout", Form1->CmdAbout->handle(), twips(180, 4560, 810, 345), Button},
             {"ProgressBar1", Form1->ProgressBar1->handle(), twips(240, 5280, 3495, 375)},
         };
     }},
    {"proxy window",
     [] { return static_cast<ui::TForm*>(&*Form2); },
     {4050 / 15, 2310 / 15},
     [] {
         // Pieces may overlap or overrun: Label3 ends at 5 + 133 = 138, one pixel into Label4, and
         // Label5 ends at 126 + 35 = 161, beyond the window's listed height of 154.
         return std::vector<Piece>{
             {"TxtProxServer", Form2->TxtProxServer->handle(), twips(90, 360, 3840, 315)},
             {"TxtProxUser", Form2->TxtProxUser->handle(), twips(75, 1170, 1920, 315)},
             {"TxtProxPass", Form2->TxtProxPass->handle(), twips(2040, 1170, 1920, 315)},
             {"Label1", Form2->Label1->handle(), twips(90, 150, 3315, 225), Label},
             {"Label3", Form2->Label3->handle(), twips(75, 960, 1995, 225), Label},
             {"Label4", Form2->Label4->handle(), twips(2055, 960, 1995, 225), Label},
             {"Command1", Form2->Command1->handle(), twips(2775, 1905, 1200, 360), Button},
             {"Label5", Form2->Label5->handle(), twips(75, 1890, 2310, 525), WrappingLabel},
         };
     }},
};

} // namespace

// The table stays in 96-DPI pixels whatever the run's scale; at 144 DPI a width of 54 corresponds
// to 81.
TEST_F(CompactScale, EveryWindowIsLaidOutForTheDpiOfItsMonitor) {
    scaletest::expectEveryWindowLaidOutForTheRunsDpi(kWindows, scaletest::kMsSansSerifHeight96);
}

TEST_F(CompactScale, MovedToAMonitorOfAnotherDpiEveryWindowLaysItselfOutAgain) {
    scaletest::expectEveryWindowLaidOutAgainWhenMoved(kWindows, scaletest::kMsSansSerifHeight96);
}
