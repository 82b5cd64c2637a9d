#pragma once
// A shared device and the lock that serialises its calls, as one object: the only way to the
// device is Use, which holds the lock for the whole call, so no caller can forget it.

#include <mutex>
#include <utility>

namespace host {

// Thread rule: any thread; actions run one at a time, each under the lock.
template <class TDevice> class TDeviceMonitor {
  public:
    // The device may be none (an empty slot); it is not owned.
    explicit TDeviceMonitor(TDevice *device = nullptr) : device_(device) {}
    TDeviceMonitor(const TDeviceMonitor &) = delete;
    TDeviceMonitor &operator=(const TDeviceMonitor &) = delete;

    // Runs action(device), device possibly null, under the lock and returns what it returns.
    template <class TAction> decltype(auto) Use(TAction &&action)
    {
        std::lock_guard lock(mutex_);
        return std::forward<TAction>(action)(device_);
    }

    bool HasDevice() const { return device_ != nullptr; }

    // The device's settings dialog outside the lock, for a device whose dialog changes what card
    // operations read only inside a Use (the member reader's): it is modal, and requests go on
    // being served while it is open. Nothing for an empty slot.
    void ShowOptionDialog()
    {
        if (device_)
            device_->ShowOptionDialog();
    }

  private:
    TDevice *const device_;
    std::mutex mutex_;
};

} // namespace host
