/*
 * Runs the member-card interface: sets the kind, stores the device when one is given, and shows a
 * bare window until the application's event loop ends.
 */
#include "host/InterfaceHost.h"

#include "host/Globals.h"

#include <QApplication>
#include <QWidget>

namespace host {

void RunInterfaceHost(QApplication &application, member::TBaseMember *device)
{
    InterfaceKind = ikMember;
    if (device)
        MemberDevice = device;
    QWidget window;
    window.setWindowTitle(QString::fromUtf8("TovrelHalvex会员卡接口"));
    window.resize(857, 461);
    window.show();
    application.exec();
}

} // namespace host
