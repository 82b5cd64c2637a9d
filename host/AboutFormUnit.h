#pragma once
#include "ui_AboutFormUnit.h"

#include <QDialog>

namespace host {

// The About box: the kind's title, the version, the maker's rights notice and company name.
// Thread rule: main thread only.
class TAboutForm : public QDialog, public Ui::TAboutForm {
    Q_OBJECT

public:
    explicit TAboutForm(QWidget *parent = nullptr);

private:
    void FormCreate();
};

// Shows the About box with no owner, centred on the screen.
void ShowAboutDialog();

} // namespace host
