#pragma once

// What a screen suite's test function starts from: a fresh preferences store, the app's
// event bus, a fake backend the client talks to, a desktop whose dark mode the test
// sets, the theme manager, the global service over the core the suite provides (none
// by default), a link opener that records, and the fake secret store (unavailable
// unless asked for). Each test function makes its own and drops it in cleanup().
#include "client_world.h"
#include "fake_backend.h"
#include "screen_fakes.h"
#include "test_support.h"

#include "logic/base/theme_manager.h"
#include "logic/connection/global.h"
#include "logic/core/core_service.h"
#include "logic/platform/dark_mode_setting.h"
#include "logic/platform/link_opener.h"

#include <memory>

struct PageWorld {
    struct Options {
        ThemeManager::Mode theme = ThemeManager::Light;
        bool darkDesktop = false;
        GlobalService::CoreServiceFactory core; // empty: no core
        bool secretStore = false;
    };

    PageWorld() : PageWorld(Options{}) {}
    explicit PageWorld(Options options) : platform(options.darkDesktop)
    {
        QCoro::waitFor(SpUtil::getInstance());
        HttpUtils::getInstance()->setBaseUrl(backend.apiBase());
        FakeSecureStorage::instance().reset(options.secretStore);
        ServiceRegistry::put<SecureStorage>(&FakeSecureStorage::instance());
        theme = std::make_unique<ThemeManager>(options.theme, &platform);
        if (!options.core)
            options.core = [](QObject *) -> CoreService * { return nullptr; };
        global = std::make_unique<GlobalService>(nullptr, std::move(options.core));
        ServiceRegistry::put<DarkModeSetting>(&platform);
        ServiceRegistry::put(theme.get());
        ServiceRegistry::put(global.get());
        ServiceRegistry::put<LinkOpener>(&links);
    }

    ~PageWorld()
    {
        global.reset();
        theme.reset();
    }

    PageWorld(const PageWorld &) = delete;
    PageWorld &operator=(const PageWorld &) = delete;

    FreshStore store;
    AppBus events;
    FakeBackend backend;
    FixedDarkMode platform;
    RecordingLinkOpener links;
    std::unique_ptr<ThemeManager> theme;
    std::unique_ptr<GlobalService> global;
};
