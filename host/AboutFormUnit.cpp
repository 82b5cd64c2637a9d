/*
 * Builds the About dialog: the constructor loads the form assets, sets up the generated widgets,
 * fixes the border and then fills the labels, taking the title from the current InterfaceKind.
 * ShowAboutDialog runs it modally with no owner.
 */
#include "host/AboutFormUnit.h"

#include "ui_AboutFormUnit.h"

#include "host/FormAssets.h"
#include "host/Globals.h"
#include "host/MainFormUnit.h"

namespace host {

TAboutForm::TAboutForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TAboutForm>())
{
    LoadFormAssets();
    ui->setupUi(this);
    UseFixedDialogBorder(this);
    FormCreate();
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::FormCreate()
{
    const QString title = QString::fromStdString(KindTitle(InterfaceKind));
    setWindowTitle(QStringLiteral("关于 ") + title);
    ui->lblAppTitle->setText(title);
    ui->lblVersion->setText(QStringLiteral("版本 1.0.0.0"));
    ui->lblCopyright->setText(QStringLiteral("版权所有 (C) 2026 TovrelHalvex"));
    ui->lblCompany->setText(QStringLiteral("TovrelHalvex酒店系统有限公司"));
}

void ShowAboutDialog()
{
    TAboutForm form;
    form.exec();
}

} // namespace host
