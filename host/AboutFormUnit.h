#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class TAboutForm;
}

namespace host {

// The About box: the kind's title, the version, the maker's rights notice and company name.
// Thread rule: main thread only.
class TAboutForm : public QDialog {
    Q_OBJECT

  public:
    explicit TAboutForm(QWidget *parent = nullptr);
    ~TAboutForm() override;

  private:
    void FormCreate();
    std::unique_ptr<Ui::TAboutForm> ui;
};

// Shows the About box with no owner, centred on the screen.
void ShowAboutDialog();

} // namespace host
