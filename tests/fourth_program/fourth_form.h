// The fourth program's one window: account, destination, text and proxy in one form, the
// status line and the two commands. Closing it ends the program.
#pragma once

#include "client/form_transactions.h"
#include "ui/button.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/label.h"
#include "ui/progress_bar.h"
#include "ui/timer.h"

#include <optional>

namespace fourth {

inline constexpr const wchar_t* kFourthCaption = L"smsdesk fourth";

class FourthForm : public ui::TForm {
  public:
    FourthForm();

    ui::TEdit* number;
    ui::TEdit* pin;
    ui::TEdit* to;
    ui::TMemo* text;
    ui::TEdit* proxy;
    ui::TEdit* proxyUser;
    ui::TEdit* proxyPassword;
    ui::TButton* send;
    ui::TButton* getHistory;
    ui::TLabel* status;
    ui::TProgressBar* progress;
    ui::TTimer* sendPoll;
    ui::TTimer* historyPoll;

  private:
    std::optional<client::FormTransactions> transactions_;
};

} // namespace fourth
