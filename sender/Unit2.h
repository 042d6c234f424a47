// The proxy window: the program's only store of the proxy settings. Created once at start-up
// and only ever hidden, so what was typed lasts for the life of the process.
#pragma once

#include "ui/button.h"
#include "ui/form.h"
#include "ui/label.h"
#include "ui/labeled_edit.h"

namespace sender {

class TForm2 : public ui::TForm {
  public:
    explicit TForm2(ui::TForm& owner);

    ui::TLabel* Label1;
    ui::TLabeledEdit* LabEProxServer;
    ui::TLabeledEdit* LblEProxUser;
    ui::TLabeledEdit* LblEProxPass;
    ui::TButton* Button1;

    void Button1Click(); // OK
};

extern TForm2* Form2;

} // namespace sender
