/*
 * Keeps the injected faults and makes requests wait on them. take() hands a matching fault to the
 * request, which can then wait in pause(), hold() or waitAtGate(). One mutex guards all state, and
 * one condition variable wakes the waiters, whose predicates tell which event concerns them.
 */
#include "fault_table.h"

#include <algorithm>

namespace devservice {

Json FaultSpec::toJson(const FaultSpec &fault)
{
    Json out = Json::object();
    out["id"] = fault.id;
    out["listener"] = fault.listener;
    out["path"] = fault.path;
    out["method"] = fault.method;
    out["status"] = fault.status ? Json(*fault.status) : Json(nullptr);
    out["body"] = fault.body ? Json(*fault.body) : Json(nullptr);
    out["content_type"] = fault.contentType;
    out["delay_ms"] = fault.delayMs;
    out["no_answer"] = fault.noAnswer;
    out["truncate"] = fault.truncate;
    out["times"] = fault.times;
    out["gated"] = fault.gated;
    return out;
}

uint64_t FaultTable::add(FaultSpec fault)
{
    std::lock_guard lock(_mutex);
    fault.id = _nextId++;
    // A newer fault on the same route replaces the older one.
    std::erase_if(_faults, [&](const FaultSpec &f) {
        // Methods are compared as written, so a fault for "" and one for "POST" can coexist on a
        // path; take() then returns the one added first.
        return f.listener == fault.listener && f.path == fault.path && f.method == fault.method;
    });
    _faults.push_back(fault);
    return fault.id;
}

std::vector<FaultSpec> FaultTable::list() const
{
    std::lock_guard lock(_mutex);
    return _faults;
}

void FaultTable::clear()
{
    {
        std::lock_guard lock(_mutex);
        _faults.clear();
        // Waiters compare this number with the one they saw on entry, so they leave even if new
        // faults are added before they wake.
        ++_generation;
        _gateOpen = false;
    }
    _changed.notify_all();
}

std::optional<FaultSpec> FaultTable::take(const std::string &listener, const std::string &method,
                                          const std::string &path)
{
    std::lock_guard lock(_mutex);
    const auto it = std::find_if(_faults.begin(), _faults.end(), [&](const FaultSpec &f) {
        return f.listener == listener && f.path == path && (f.method.empty() || f.method == method);
    });
    if (it == _faults.end())
        return std::nullopt;
    // Copied before the count drops, as erase would invalidate it. With times 2, the first hit
    // leaves 1 and the second removes the fault; 0 is never counted down.
    FaultSpec hit = *it;
    if (it->times > 0 && --it->times == 0)
        _faults.erase(it);
    return hit;
}

void FaultTable::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(_mutex);
    // Clearing the faults does not shorten a delay; only releaseAll() does.
    _changed.wait_for(lock, duration, [&] { return _released; });
}

void FaultTable::hold()
{
    std::unique_lock lock(_mutex);
    const uint64_t generation = _generation;
    _changed.wait_for(lock, longestHold, [&] { return _released || _generation != generation; });
}

void FaultTable::waitAtGate()
{
    std::unique_lock lock(_mutex);
    const uint64_t generation = _generation;
    ++_atGate;
    // An already open gate lets the request through at once.
    _changed.wait_for(lock, longestHold, [&] { return _released || _gateOpen || _generation != generation; });
    --_atGate;
}

void FaultTable::openGate()
{
    {
        std::lock_guard lock(_mutex);
        _gateOpen = true;
    }
    _changed.notify_all();
}

int FaultTable::waitingAtGate() const
{
    std::lock_guard lock(_mutex);
    return _atGate;
}

void FaultTable::releaseAll()
{
    {
        std::lock_guard lock(_mutex);
        _released = true;
    }
    _changed.notify_all();
}

} // namespace devservice
