// The five exports of the development core. Calls may come from any one client
// thread at a time; status messages go to the client's status port through the
// messaging interface it handed to setupOnce.
#include "controller.h"
#include "core_config.h"
#include "logic/core/core_messaging_api.h"
#include "fault_knobs.h"
#include "proxy_inbound.h"
#include "traffic.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#define CORE_EXPORT extern "C" __declspec(dllexport)
#else
#define CORE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// One started configuration: its controller, its local proxies, its byte counts.
class Instance {
public:
    // Nothing is bound here; the listeners open in start(). A handshakeTimeoutMs of 0 selects the
    // proxy's own default, so 250 gives 250 ms while 0 gives 10 s.
    Instance(const CoreConfig &config, const FaultKnobs &knobs) : _controller(config, knobs, _traffic)
    {
        for (const InboundSpec &inboundSpec : config.inbounds)
            _inbounds.push_back(std::make_unique<ProxyInbound>(
                inboundSpec, _traffic,
                knobs.handshakeTimeoutMs > 0 ? std::chrono::milliseconds(knobs.handshakeTimeoutMs)
                                             : ProxyInbound::defaultHandshakeTimeout));
    }

    // Stops at the first failure and leaves the inbounds before it running, so the caller has to
    // call stop() after an error, as startWithContent does.
    std::string start()
    {
        for (auto &inbound : _inbounds) {
            if (std::string error = inbound->start(); !error.empty())
                return error;
        }
        return _controller.start();
    }

    // Also works after a partial start: an inbound that never started has no listener and no
    // thread, so its stop() finds nothing to close or join.
    void stop()
    {
        _controller.stop();
        for (auto &inbound : _inbounds)
            inbound->stop();
    }

private:
    // Declared first so that it is built before the inbounds and destroyed after them: their
    // worker threads add to it through a reference.
    Traffic _traffic;
    Controller _controller;
    std::vector<std::unique_ptr<ProxyInbound>> _inbounds;
};

// State shared by the exports. setupOnce, setup, startWithContent and stop hold the lock for their
// whole run; changeConfigOptions touches none of this and does not take it.
struct Core {
    std::mutex lock;
    int32_t (*post)(int64_t, const char *) = nullptr;
    int64_t statusPort = 0;
    std::string baseDir, workingDir, tempDir;
    std::unique_ptr<Instance> running;
};

Core &core()
{
    static Core c;
    return c;
}

// The returned text stays valid until the same thread calls the core again.
char *answer(const std::string &text)
{
    // The copy outlives the local strings that callers pass in, and having one per thread keeps
    // another thread's call from overwriting it.
    thread_local std::string buffer;
    buffer = text;
    return buffer.data();
}

// Call with the lock held. Without a post function, or with port 0, the status is dropped. The
// client gets text such as {"status":"Started"}, and the pointer to it is valid only during the
// post call.
void postStatus(const char *status)
{
    if (core().post && core().statusPort != 0)
        core().post(core().statusPort, nlohmann::json{{"status", status}}.dump().c_str());
}

// A file that exists but cannot be opened for reading counts as absent.
bool fileExists(const std::string &path)
{
    if (std::FILE *file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
        return true;
    }
    return false;
}

// Call with the lock held; does nothing when no configuration is running.
void stopRunning()
{
    if (core().running) {
        core().running->stop();
        core().running.reset();
    }
}

} // namespace

CORE_EXPORT void setupOnce(void *api)
{
    std::lock_guard guard(core().lock);
    // The version is checked before post is read. A null api or a version below 1 clears post,
    // which silences status messages.
    const auto *messaging = static_cast<const OrvaneMessagingApi *>(api);
    core().post = messaging && messaging->version >= 1 ? messaging->post : nullptr;
}

CORE_EXPORT char *setup(char *baseDir, char *workingDir, char *tempDir, long long statusPort, unsigned char)
{
    std::lock_guard guard(core().lock);
    core().baseDir = baseDir ? baseDir : "";
    core().workingDir = workingDir ? workingDir : "";
    core().tempDir = tempDir ? tempDir : "";
    core().statusPort = statusPort;
    return answer("");
}

CORE_EXPORT char *changeConfigOptions(char *options)
{
    if (FaultKnobs::fromEnvironment().rejectOptions)
        return answer("config options refused by ORVANE_DEVCORE_REJECT_OPTIONS");
    // Parsed into a scratch object that is thrown away: this only validates, and a running
    // configuration stays as it is.
    CoreConfig config;
    return answer(parseConfig(options ? options : "", config));
}

CORE_EXPORT char *startWithContent(char *content, unsigned char)
{
    // Held through the hold file and the delay below, so a stop() from another thread waits until
    // this start has finished.
    std::lock_guard guard(core().lock);
    stopRunning(); // a new start replaces the running configuration
    postStatus("Starting");

    const FaultKnobs knobs = FaultKnobs::fromEnvironment();
    knobs.holdWhileFileExists();
    if (knobs.startDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(knobs.startDelayMs));
    // A requested start error wins over the content, which is then not even parsed.
    std::string error = knobs.startError;
    CoreConfig config;
    if (error.empty())
        error = parseConfig(content ? content : "", config);
    if (error.empty()) {
        auto instance = std::make_unique<Instance>(config, knobs);
        error = instance->start();
        // Only a fully started instance becomes the running one. After a failure nothing runs,
        // because the previous configuration was already stopped above.
        if (error.empty())
            core().running = std::move(instance);
        else
            instance->stop();
    }
    if (!error.empty()) {
        postStatus("Stopped");
        return answer(error);
    }
    if (!knobs.noStarted)
        postStatus("Started");
    return answer("");
}

CORE_EXPORT char *stop(void)
{
    std::lock_guard guard(core().lock);
    if (!core().running)
        return answer("core is not running");
    const FaultKnobs knobs = FaultKnobs::fromEnvironment();
    knobs.holdWhileFileExists();
    if (knobs.stopDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(knobs.stopDelayMs));
    // A stop that hangs until the test lets it go (by removing the file).
    while (!knobs.stopHoldFile.empty() && fileExists(knobs.stopHoldFile))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Returned before any status is posted and before stopRunning(), so the core keeps running and
    // a later stop() can still succeed.
    if (!knobs.stopError.empty())
        return answer(knobs.stopError);
    postStatus("Stopping");
    stopRunning();
    postStatus("Stopped");
    return answer("");
}
