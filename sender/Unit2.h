// The proxy window: the program's only store of the proxy settings. Created once at start-up
// and only ever hidden, so what was typed lasts for the life of the process. Most runs never
// open it: its window and controls are made when it is first shown or its fields first read
// (until then the controls are null).
#pragma once

#include "ui/button.h"
#include "ui/form.h"
#include "ui/label.h"
#include "ui/labeled_edit.h"

namespace sender {

class TForm2 : public ui::TForm {
  public:
    explicit TForm2(ui::TForm& owner);

    ui::TLabel* Label1 = nullptr;
    ui::TLabeledEdit* LabEProxServer = nullptr;
    ui::TLabeledEdit* LblEProxUser = nullptr;
    ui::TLabeledEdit* LblEProxPass = nullptr;
    ui::TButton* Button1 = nullptr;

    void Button1Click(); // OK

  protected:
    void createControls() override;
};

extern TForm2* Form2;

} // namespace sender
