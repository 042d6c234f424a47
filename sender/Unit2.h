// The proxy window: the program's only store of the proxy settings. Most runs never open it:
// it is made, hidden, at its first use (Proxy Settings, or a transaction reading its fields),
// and then only ever hidden, so what was typed lasts for the life of the process.
#pragma once

#include "ui/button.h"
#include "ui/form.h"
#include "ui/form_instance.h"
#include "ui/label.h"
#include "ui/labeled_edit.h"

namespace sender {

class TForm2 : public ui::TForm {
  public:
    // Owned by the main window (Form1), over which it opens.
    TForm2();

    ui::TLabel* Label1;
    ui::TLabeledEdit* LabEProxServer;
    ui::TLabeledEdit* LblEProxUser;
    ui::TLabeledEdit* LblEProxPass;
    ui::TButton* Button1;

    void Button1Click(); // OK
};

extern ui::FormInstance<TForm2> Form2;

} // namespace sender
