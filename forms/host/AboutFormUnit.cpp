/*
 * Builds the About box from its generated UI and fills its texts from the interface kind, with the
 * version and rights lines fixed in code.
 */
#include "forms/host/AboutFormUnit.h"

#include "ui_AboutFormUnit.h"

#include "common/InterfaceKind.h"
#include "forms/host/FormAssets.h"

namespace host {

TAboutForm::TAboutForm(const TInterfaceKind &kind, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TAboutForm>())
{
    // Loaded before setupUi so the bundled pictures and font substitutions are in place when the
    // UI is built; the border is fixed afterwards, at the size setupUi produced.
    LoadFormAssets();
    ui->setupUi(this);
    UseFixedDialogBorder(this);
    FormCreate(kind);
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::FormCreate(const TInterfaceKind &kind)
{
    const QString title = QString::fromStdString(kind.Title);
    setWindowTitle(QStringLiteral("关于 ") + title);
    ui->lblAppTitle->setText(title);
    ui->lblVersion->setText(QStringLiteral("版本 1.0.0.0"));
    ui->lblCopyright->setText(QStringLiteral("版权所有 (C) 2026 TovrelHalvex"));
    ui->lblCompany->setText(QStringLiteral("TovrelHalvex酒店系统有限公司"));
}

void ShowAboutDialog(const TInterfaceKind &kind)
{
    TAboutForm form(kind);
    form.exec();
}

} // namespace host
