// The sender's windows at the display scale of the run (96 by default;
// tests/support/on-display.sh runs these at 120, 144 and 192): laid out for it, and again when
// moved to a monitor of another DPI.
#include "tests/sender/sender_fixture.h"
#include "tests/support/window_scales.h"

using scaletest::AutoSizeLabel;
using scaletest::box;
using scaletest::Button;
using scaletest::Label;
using scaletest::Piece;

namespace {

// Adds nothing to the fixture. The suite name of its own lets these tests be run apart from the
// SenderTest ones, whose expected positions are fixed pixel numbers and not scaled from 96.
class SenderScale : public SenderTest {};

// Every control at 96 pixels per inch, as the descriptions give them.
const std::vector<scaletest::Window> kWindows = {
    {"main window",
     [] { return static_cast<ui::TForm*>(Form1); },
     {292, 343},
     [] {
         return std::vector<Piece>{
             {"lblStatus", Form1->lblStatus->handle(), box(8, 272, 40, 13), AutoSizeLabel},
             {"Label2", Form1->Label2->handle(), box(8, 16, 154, 13), Label},
             {"Label3", Form1->Label3->handle(), box(168, 16, 64, 13), Label},
             {"Label4", Form1->Label4->handle(), box(8, 57, 139, 13), Label},
             {"Label5", Form1->Label5->handle(), box(8, 96, 50, 13), Label},
             {"edUSER", Form1->edUSER->handle(), box(8, 32, 153, 21)},
             {"edPASS", Form1->edPASS->handle(), box(168, 32, 121, 21)},
             {"edTEL", Form1->edTEL->handle(), box(8, 72, 145, 21)},
             {"edSMS", Form1->edSMS->handle(), box(8, 120, 281, 145)},
             {"cmdSend", Form1->cmdSend->handle(), box(216, 288, 75, 25), Button},
             {"Button1", Form1->Button1->handle(), box(168, 64, 121, 33), Button},
             {"ButtHistory", Form1->ButtHistory->handle(), box(137, 288, 75, 25), Button},
             {"Button2", Form1->Button2->handle(), box(9, 287, 75, 25), Button},
             {"ProgressBar1", Form1->ProgressBar1->handle(), box(9, 319, 280, 17)},
         };
     }},
    {"proxy window",
     [] { return static_cast<ui::TForm*>(&*Form2); },
     {271, 155},
     [] {
         // A labelled edit is two windows, the edit and its label, so each has an entry with its
         // own handle.
         return std::vector<Piece>{
             {"Label1", Form2->Label1->handle(), box(0, 136, 270, 13), Label},
             {"LabEProxServer", Form2->LabEProxServer->handle(), box(16, 24, 249, 21)},
             {"LabEProxServer's label", Form2->LabEProxServer->editLabel().handle(),
              box(16, 8, 203, 13), Label},
             {"LblEProxUser", Form2->LblEProxUser->handle(), box(16, 72, 121, 21)},
             {"LblEProxUser's label", Form2->LblEProxUser->editLabel().handle(),
              box(16, 56, 121, 13), AutoSizeLabel},
             {"LblEProxPass", Form2->LblEProxPass->handle(), box(144, 72, 121, 21)},
             {"LblEProxPass's label", Form2->LblEProxPass->editLabel().handle(),
              box(144, 56, 121, 13), AutoSizeLabel},
             {"Button1", Form2->Button1->handle(), box(208, 104, 59, 25), Button},
         };
     }},
};

} // namespace

TEST_F(SenderScale, EveryWindowIsLaidOutForTheDpiOfItsMonitor) {
    scaletest::expectEveryWindowLaidOutForTheRunsDpi(kWindows, scaletest::kMsSansSerifHeight96);
}

TEST_F(SenderScale, MovedToAMonitorOfAnotherDpiEveryWindowLaysItselfOutAgain) {
    scaletest::expectEveryWindowLaidOutAgainWhenMoved(kWindows, scaletest::kMsSansSerifHeight96);
}
