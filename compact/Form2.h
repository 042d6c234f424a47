// The proxy window: the only store of the proxy settings. Loaded at its first use (Proxy
// Settings, or a transaction reading its fields), hidden by Ok, unloaded by its own close
// button or when the main window closes; unloading throws away what was typed.
#pragma once

#include "ui/button.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/form_instance.h"
#include "ui/label.h"

namespace compact {

class TForm2 : public ui::TForm {
  public:
    TForm2();

    ui::TEdit* TxtProxServer;
    ui::TEdit* TxtProxUser;
    ui::TEdit* TxtProxPass;
    ui::TLabel* Label1;
    ui::TLabel* Label3;
    ui::TLabel* Label4;
    ui::TButton* Command1;
    ui::TLabel* Label5;

    void Command1_Click(); // Ok
};

extern ui::FormInstance<TForm2> Form2;

} // namespace compact
