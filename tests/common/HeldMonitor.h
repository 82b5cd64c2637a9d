#pragma once
#include "common/DeviceMonitor.h"

#include <future>
#include <thread>

namespace testing_support {

// Holds a device monitor's lock from a thread of its own, as another caller in the middle of an
// operation would, from construction until Release (at the latest until it goes).
template <class TDevice> class THeldMonitor {
  public:
    explicit THeldMonitor(host::TDeviceMonitor<TDevice> &monitor)
    {
        std::future<void> held = holding_.get_future();
        holder_ = std::thread([this, &monitor, released = release_.get_future()] {
            monitor.Use([&](TDevice *) {
                holding_.set_value();
                released.wait();
            });
        });
        held.wait();
    }
    ~THeldMonitor()
    {
        if (holder_.joinable())
            Release();
    }
    THeldMonitor(const THeldMonitor &) = delete;
    THeldMonitor &operator=(const THeldMonitor &) = delete;

    // Lets the lock go and waits until it is gone; from any thread, once.
    void Release()
    {
        release_.set_value();
        holder_.join();
    }

  private:
    std::promise<void> holding_;
    std::promise<void> release_;
    std::thread holder_;
};

} // namespace testing_support
