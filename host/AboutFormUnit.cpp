#include "host/AboutFormUnit.h"

#include "host/FormAssets.h"
#include "host/Globals.h"
#include "host/MainFormUnit.h"

namespace host {

TAboutForm::TAboutForm(QWidget *parent) : QDialog(parent)
{
    LoadFormAssets();
    setupUi(this);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    FormCreate();
}

void TAboutForm::FormCreate()
{
    const QString title = QString::fromStdString(KindTitle(InterfaceKind));
    setWindowTitle(QStringLiteral("关于 ") + title);
    lblAppTitle->setText(title);
    lblVersion->setText(QStringLiteral("版本 1.0.0.0"));
    lblCopyright->setText(QStringLiteral("Copyright (C) 2026 TovrelHalvex. All rights reserved."));
    lblCompany->setText(QStringLiteral("TovrelHalvex Hotel Systems Co., Ltd."));
}

void ShowAboutDialog()
{
    TAboutForm form;
    form.exec();
}

} // namespace host
