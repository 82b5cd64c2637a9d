#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class TAboutForm;
}

namespace host {

struct TInterfaceKind;

// The About box: the kind's title, the version, the maker's rights notice and company name.
// Thread rule: main thread only.
class TAboutForm : public QDialog {
    Q_OBJECT

  public:
    explicit TAboutForm(const TInterfaceKind &kind, QWidget *parent = nullptr);
    ~TAboutForm() override;

  private:
    void FormCreate(const TInterfaceKind &kind);
    std::unique_ptr<Ui::TAboutForm> ui;
};

// Shows the About box of the kind with no owner, centred on the screen.
void ShowAboutDialog(const TInterfaceKind &kind);

} // namespace host
