#pragma once
// Shared pieces of the window and dialog tests: recorded message boxes, settings on disk,
// dialogs answered from inside their exec(), TCP ports and standard error.

#include "common/DeviceMonitor.h"
#include "common/SysOptionUnit.h"
#include "doorlock/BaseDoorlockUnit.h"
#include "forms/Globals.h"
#include "forms/host/MessageBoxes.h"
#include "kinds/KindTable.h"
#include "member/BaseMemberUnit.h"
#include "police/BasePoliceUnit.h"
#include "tests/common/FreePort.h"
#include "tests/common/TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

// Records every message box instead of showing it, while it lives.
class TShownMessages {
  public:
    TShownMessages()
    {
        host::SetMessageBoxHook([this](const host::TShownMessage &m) { all.push_back(m); });
    }
    ~TShownMessages() { host::SetMessageBoxHook({}); }

    std::vector<host::TShownMessage> all;
};

// host::SysOption on Option.ini in a fresh directory, while it lives.
class TSysOptionOnDisk {
  public:
    TSysOptionOnDisk() : option(dir.File("Option.ini"))
    {
        option.Load();
        host::SysOption = &option;
    }
    ~TSysOptionOnDisk() { host::SysOption = nullptr; }

    TTempDir dir;
    host::TSysOption option;
};

// What the kinds' entries bind, made for a window test: the log and the settings given, no record
// store, and a monitor around each device given (an empty slot for the others).
class TTestKinds {
  public:
    TTestKinds(host::TLogFile &log, const host::TSysOption &settings, member::TBaseMember *member = nullptr,
               doorlock::TBaseDoorlock *doorlock = nullptr, police::TBasePolice *police = nullptr)
        : member_(member), doorlock_(doorlock),
          police_(police), objects_{log, settings, nullptr, doorlock_, police_, member_}
    {
    }

    host::TInterfaceKind Entry(std::int32_t kind) const { return kinds::KindEntry(kind, objects_); }

  private:
    host::TDeviceMonitor<member::TBaseMember> member_;
    host::TDeviceMonitor<doorlock::TBaseDoorlock> doorlock_;
    host::TDeviceMonitor<police::TBasePolice> police_;
    kinds::TKindObjects objects_;
};

// The child widget or action of that object name; a missing one ends the test run.
template <class T> T *Child(const QObject *parent, const char *name)
{
    T *child = parent->findChild<T *>(QString::fromLatin1(name));
    if (!child)
        qFatal("%s has no %s", qPrintable(parent->objectName()), name);
    return child;
}

inline const QString ModalAnswerName = QStringLiteral("testing_support::WhenModal");

// Runs the action on the dialog of class T once it is the active modal widget, from inside the
// exec() that shows it. Arm it before the call that shows the dialog; it gives up after 20 s, or
// at DisarmModalAnswers.
template <class T> void WhenModal(std::function<void(T *)> action)
{
    auto *timer = new QTimer(qApp);
    timer->setObjectName(ModalAnswerName);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(timer, &QTimer::timeout, [timer, since, action] {
        T *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog && since->elapsed() < 20000)
            return;
        timer->stop();
        timer->deleteLater();
        if (dialog)
            action(dialog);
    });
    timer->start(10);
}

// Drops the answers whose dialog never came. Every test's cleanup() calls it: such an answer
// refers to the ended test's locals and would otherwise act on a later test's dialog.
inline void DisarmModalAnswers()
{
    for (QTimer *timer : qApp->findChildren<QTimer *>(ModalAnswerName, Qt::FindDirectChildrenOnly))
        delete timer;
}

// A listening socket on every IPv4 address, like the host's listener; port 0 takes a free one.
class TListeningSocket {
  public:
    explicit TListeningSocket(int port = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd_, 1) != 0)
            throw std::runtime_error("cannot listen on the test port");
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~TListeningSocket() { ::close(fd_); }
    TListeningSocket(const TListeningSocket &) = delete;
    TListeningSocket &operator=(const TListeningSocket &) = delete;

    int Port() const { return port_; }

  private:
    int fd_;
    int port_ = 0;
};

// A client connection to 127.0.0.1, or -1 when nothing listens there. The caller closes it.
inline int ConnectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool CanConnect(int port)
{
    const int fd = ConnectTo(port);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The entries of a log file without their "yyyy-mm-dd hh:nn:ss " time stamps.
inline QStringList LogEntries(const std::string &fileName)
{
    QStringList entries;
    for (const QString &line : QString::fromStdString(ReadFile(fileName)).split("\r\n", Qt::SkipEmptyParts))
        entries << line.mid(20);
    return entries;
}

// What the process writes to standard error while it lives, in a file instead; passed on to
// standard error at the end, so that nothing written there is lost from the test's output.
class TCapturedStderr {
  public:
    TCapturedStderr() : saved_(::dup(2))
    {
        std::fflush(stderr);
        const int fd = ::open(dir_.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (saved_ < 0 || fd < 0 || ::dup2(fd, 2) < 0)
            throw std::runtime_error("cannot capture standard error");
        ::close(fd);
    }
    ~TCapturedStderr()
    {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        std::fputs(ReadFile(dir_.File("stderr")).c_str(), stderr);
    }
    TCapturedStderr(const TCapturedStderr &) = delete;
    TCapturedStderr &operator=(const TCapturedStderr &) = delete;

    // Its lines so far, without their line ends.
    QStringList Lines() const
    {
        std::fflush(stderr);
        return QString::fromStdString(ReadFile(dir_.File("stderr"))).split('\n', Qt::SkipEmptyParts);
    }

  private:
    TTempDir dir_;
    int saved_;
};

} // namespace testing_support
