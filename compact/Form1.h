// The compact program's main window: account, destination and text, the status line, the
// commands and the two one-second status polls. Closing it ends the program.
#pragma once

#include "client/form_transactions.h"
#include "ui/button.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/form_instance.h"
#include "ui/label.h"
#include "ui/progress_bar.h"
#include "ui/timer.h"

#include <optional>

namespace compact {

class TForm1 : public ui::TForm {
  public:
    TForm1();

    ui::TEdit* txtUSER;
    ui::TEdit* txtPASS;
    ui::TLabel* Label1;
    ui::TLabel* Label2;
    ui::TEdit* txtTEL;
    ui::TLabel* Label3;
    ui::TMemo* txtSMS;
    ui::TLabel* Label4;
    ui::TButton* CmdSEND;
    ui::TLabel* lblStatus;
    ui::TButton* CmdProxy;
    ui::TButton* CmdGetHistory;
    ui::TButton* CmdAbout;
    ui::TProgressBar* ProgressBar1;
    ui::TTimer* TimerInfo;
    ui::TTimer* TimerHistory;

    // Send, Get History and the two polls (TimerInfo, TimerHistory) are wired to the
    // transactions.
    void CmdProxy_Click(); // Proxy Settings
    void CmdAbout_Click(); // About
    void Form_QueryUnload(bool& cancel, UnloadMode mode);

  private:
    std::optional<client::FormTransactions> transactions_;
};

extern ui::FormInstance<TForm1> Form1;

} // namespace compact
