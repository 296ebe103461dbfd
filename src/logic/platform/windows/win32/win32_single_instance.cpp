#include "logic/platform/windows/win32/win32_single_instance.h"

#include "logic/platform/windows/win32/windows_api.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace win32 {

namespace {

// Kernel object names end at MAX_PATH characters; the namespace and suffix need room.
constexpr std::size_t maxNameLength = 200;

std::wstring sessionName(const std::wstring &name, const wchar_t *suffix)
{
    std::wstring safe = name.substr(0, maxNameLength);
    std::replace(safe.begin(), safe.end(), L'\\', L'_');
    return L"Local\\" + safe + suffix;
}

void closeHandle(HANDLE &handle)
{
    if (handle) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

} // namespace

struct SingleInstanceGuard::State {
    std::wstring name;
    std::optional<bool> first;
    HANDLE mutex = nullptr;
    HANDLE activation = nullptr;
    HANDLE stop = nullptr;
    std::function<void()> onActivation;
    std::thread listener;

    void listen()
    {
        // The stop event comes first, so it wins when both are set at once.
        const HANDLE waits[2] = {stop, activation};
        for (;;) {
            const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (woken != WAIT_OBJECT_0 + 1)
                return;
            if (onActivation)
                onActivation();
        }
    }
};

SingleInstanceGuard::SingleInstanceGuard(const std::wstring &name) : _state(std::make_unique<State>())
{
    _state->name = name;
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (_state->listener.joinable()) {
        SetEvent(_state->stop);
        _state->listener.join();
    }
    closeHandle(_state->stop);
    closeHandle(_state->activation);
    closeHandle(_state->mutex);
}

std::wstring SingleInstanceGuard::mutexName(const std::wstring &name) { return sessionName(name, L""); }

std::wstring SingleInstanceGuard::activationName(const std::wstring &name)
{
    return sessionName(name, L"-activate");
}

bool SingleInstanceGuard::claim(std::function<void()> onActivation)
{
    State &s = *_state;
    if (s.first)
        return *s.first;

    // The event exists before the mutex does, so a later copy that finds the mutex
    // always finds the event too. Auto-reset: one start, one wake-up.
    s.activation = CreateEventW(nullptr, FALSE, FALSE, activationName(s.name).c_str());
    s.mutex = CreateMutexW(nullptr, TRUE, mutexName(s.name).c_str());
    if (s.mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        closeHandle(s.mutex);
        if (s.activation)
            SetEvent(s.activation);
        closeHandle(s.activation);
        s.first = false;
        return false;
    }
    s.first = true;
    if (!s.mutex || !s.activation)
        return true; // cannot tell, or cannot listen: run all the same

    s.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!s.stop)
        return true;
    s.onActivation = std::move(onActivation);
    s.listener = std::thread([&s] { s.listen(); });
    return true;
}

} // namespace win32
