#include "forms/host/QtTranslation.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

namespace host {

namespace {

// The program's own texts are Chinese whatever the system's language, so Qt's follow them.
const QString kTranslation = QStringLiteral("qtbase_zh_CN");

} // namespace

bool InstallQtTranslation(QApplication &application, const QString &folder)
{
    if (application.findChild<QTranslator *>(kTranslation, Qt::FindDirectChildrenOnly))
        return true;
    auto *translator = new QTranslator(&application);
    translator->setObjectName(kTranslation);
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    if (!translator->load(kTranslation, from) || !application.installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace host
