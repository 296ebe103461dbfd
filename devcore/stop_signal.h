#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Lets long waits (traffic streams, slowed answers) end at once when the core stops.
class StopSignal {
public:
    void raise()
    {
        {
            std::lock_guard guard(_lock);
            _raised = true;
        }
        _changed.notify_all();
    }

    bool raised() const
    {
        std::lock_guard guard(_lock);
        return _raised;
    }

    // Waits `duration`; false when the signal was raised first.
    template <class Rep, class Period>
    bool waitFor(std::chrono::duration<Rep, Period> duration) const
    {
        std::unique_lock guard(_lock);
        return !_changed.wait_for(guard, duration, [this] { return _raised; });
    }

private:
    mutable std::mutex _lock;
    mutable std::condition_variable _changed;
    bool _raised = false;
};
