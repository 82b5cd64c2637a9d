#include "forms/host/FormAssets.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

// Resources of a static library are registered by hand; Q_INIT_RESOURCE must sit outside any namespace.
static void RegisterHostResources()
{
    Q_INIT_RESOURCE(host);
}

namespace host {

void LoadFormAssets()
{
    static const bool loaded = [] {
        RegisterHostResources();
        // The dialogs ask for the Windows Song face; AR PL UMing (fonts-arphic-uming) is the Song
        // (Ming) face a Debian system has. Glyphs missing there still fall back through fontconfig.
        const QStringList songFaces{QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL SungtiL GB"),
                                    QStringLiteral("Noto Serif CJK SC")};
        QFont::insertSubstitutions(QStringLiteral("宋体"), songFaces);
        QFont::insertSubstitutions(QStringLiteral("SimSun"), songFaces);
        return true;
    }();
    (void)loaded;
}

QIcon ThemeIcon(const QString &themeName, const QString &bundledName)
{
    LoadFormAssets();
    QIcon bundled;
    bundled.addFile(QStringLiteral(":/host/%1-16.png").arg(bundledName), QSize(16, 16));
    bundled.addFile(QStringLiteral(":/host/%1-32.png").arg(bundledName), QSize(32, 32));
    return QIcon::fromTheme(themeName, bundled);
}

void UseFixedDialogBorder(QWidget *dialog)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    dialog->setFixedSize(dialog->size());
}

QIcon ProgramIcon()
{
    LoadFormAssets();
    QIcon icon;
    icon.addFile(QStringLiteral(":/host/cardinterface-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/host/cardinterface-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/host/cardinterface.png"), QSize(64, 64));
    return icon;
}

} // namespace host
