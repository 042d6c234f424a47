// The sender's main window: the account, destination and text, the status line, and the
// commands. Closing it ends the program.
#pragma once

#include "client/form_transactions.h"
#include "ui/button.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/label.h"
#include "ui/progress_bar.h"
#include "ui/timer.h"

#include <optional>

namespace sender {

class TForm1 : public ui::TForm {
  public:
    // designedPosition: where the window opens on screen (each program has its own).
    explicit TForm1(POINT designedPosition);

    ui::TLabel* lblStatus;
    ui::TLabel* Label2;
    ui::TLabel* Label3;
    ui::TLabel* Label4;
    ui::TLabel* Label5;
    ui::TEdit* edUSER;
    ui::TEdit* edPASS;
    ui::TEdit* edTEL;
    ui::TMemo* edSMS;
    ui::TButton* cmdSend;
    ui::TButton* Button1;
    ui::TButton* ButtHistory;
    ui::TButton* Button2;
    ui::TProgressBar* ProgressBar1;
    ui::TTimer* Timer1;
    ui::TTimer* Timer2;

    // Send, Get History and the two polls (Timer1, Timer2) are wired to the transactions.
    void Button1Click(); // Proxy Settings
    void Button2Click(); // About

  private:
    std::optional<client::FormTransactions> transactions_;
};

extern TForm1* Form1;

} // namespace sender
