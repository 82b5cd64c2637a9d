/*
 * Holds one static row per interface kind, with its title, start line, port field and three
 * function pointers, and turns a row into a host::TInterfaceKind entry. KindEntry finds the row by
 * kind and wraps each of the row's functions in a lambda that calls it with a copy of the given
 * objects. Each entry action therefore reaches its device through the monitors those objects refer
 * to.
 */
#include "kinds/KindTable.h"

#include "common/SysOptionUnit.h"
#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "forms/Globals.h"
#include "forms/doorlock/DoorlockTestFormUnit.h"
#include "forms/host/MainFormUnit.h"
#include "forms/host/MessageBoxes.h"
#include "forms/member/MemberTestFormUnit.h"
#include "member/BaseMemberUnit.h"
#include "member/MemberMessageHandlerUnit.h"
#include "police/BasePoliceUnit.h"
#include "police/PoliceMessageHandlerUnit.h"

#include <QApplication>
#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace kinds {

namespace {

using THandler = std::unique_ptr<host::TMessageHandler>;

struct TKindRow {
    std::int32_t kind;
    const char *title;
    const char *startLine;
    // The TSysOption field that holds this kind's port, read through this member pointer.
    std::int32_t host::TSysOption::*portNo;
    THandler (*createHandler)(const TKindObjects &);
    void (*showOptions)(const TKindObjects &);
    void (*test)(const TKindObjects &);
};

// Rows are matched by kind, not by position, so their order does not matter.
const TKindRow kKinds[] = {
    {host::ikDoorlock, "TovrelHalvex门锁接口", "门锁接口监听服务器已经启动...", &host::TSysOption::DoorlockPortNo,
     [](const TKindObjects &o) -> THandler {
         return std::make_unique<doorlock::TDoorlockMessageHandler>(o.Log, o.Settings, o.Store, o.Doorlock);
     },
     // A vendor's library is called one call at a time, its own settings dialog included.
     [](const TKindObjects &o) {
         // The device pointer may be null, so the dialog opens only when a device is present.
         o.Doorlock.Use([](doorlock::TBaseDoorlock *device) {
             if (device)
                 device->ShowOptionDialog();
         });
     },
     [](const TKindObjects &o) {
         if (o.Doorlock.HasDevice())
             doorlock::ShowDoorlockTestDialog(o.Settings, o.Store, o.Doorlock);
     }},
    {host::ikPolice, "TovrelHalvex公安接口", "公安接口监听服务器已经启动...", &host::TSysOption::PolicePortNo,
     [](const TKindObjects &o) -> THandler { return std::make_unique<police::TPoliceMessageHandler>(o.Log, o.Police); },
     [](const TKindObjects &o) {
         o.Police.Use([](police::TBasePolice *device) {
             if (device)
                 device->ShowOptionDialog();
         });
     },
     [](const TKindObjects &o) {
         if (!o.Police.HasDevice())
             return;
         // The record stays the device's: it is read while the device is held.
         const std::string guest =
             o.Police.Use([](police::TBasePolice *device) { return police::GuestInfoToXml(device->ScanGuest()); });
         host::ShowMessageBox(host::MainForm, guest, QApplication::applicationDisplayName().toStdString(),
                              host::TMsgIcon::None);
     }},
    {host::ikMember, "TovrelHalvex会员卡接口", "会员卡接口监听服务器已经启动...", &host::TSysOption::MemberPortNo,
     [](const TKindObjects &o) -> THandler { return std::make_unique<member::TMemberMessageHandler>(o.Log, o.Member); },
     [](const TKindObjects &o) { o.Member.ShowOptionDialog(); },
     [](const TKindObjects &o) {
         if (o.Member.HasDevice())
             member::ShowMemberTestDialog(o.Member);
     }},
};

} // namespace

host::TInterfaceKind KindEntry(std::int32_t kind, const TKindObjects &objects)
{
    // The search is linear; if two rows shared a kind, the first one would win.
    const TKindRow *row =
        std::find_if(std::begin(kKinds), std::end(kKinds), [kind](const TKindRow &r) { return r.kind == kind; });
    // For example, kind 4 gives the message "No interface kind 4.".
    if (row == std::end(kKinds))
        throw std::out_of_range("No interface kind " + std::to_string(kind) + ".");
    host::TInterfaceKind entry;
    entry.Kind = row->kind;
    entry.Title = row->title;
    entry.StartLine = row->startLine;
    entry.PortNo = row->portNo;
    // The row pointer stays valid because kKinds is static. The objects are copied, but their
    // members are references and pointers, so what they refer to must outlive the entry.
    entry.CreateHandler = [row, objects] { return row->createHandler(objects); };
    entry.ShowOptions = [row, objects] { row->showOptions(objects); };
    entry.Test = [row, objects] { row->test(objects); };
    return entry;
}

} // namespace kinds
