#pragma once

// Stand-ins the screen suites share: the desktop's dark-mode setting, the link opener
// and a proxy core that only records what it was asked.
#include "logic/platform/dark_mode_setting.h"
#include "logic/platform/link_opener.h"
#include "logic/core/core_service.h"

#include <QStringList>

// The desktop's dark-mode setting, as the test sets it.
class FixedDarkMode : public DarkModeSetting {
public:
    explicit FixedDarkMode(bool isDarkDesktop = false) : dark(isDarkDesktop) {}
    bool dark;
    bool isDark() const override { return dark; }
    void set(bool value)
    {
        dark = value;
        Q_EMIT changed();
    }
};

// Opens nothing; keeps the addresses it was given. Web addresses only can be opened.
class RecordingLinkOpener : public LinkOpener {
public:
    bool canOpen(const QString &url) const override { return url.startsWith(QLatin1String("http")); }
    void open(const QString &url) override { opened << url; }
    bool openFolder(const QString &path) override
    {
        folders << path;
        return true;
    }
    QStringList opened;
    QStringList folders;
};

// A proxy core that starts and switches at once, says "Stopped" when stopped or when
// the system proxy is cleared, and records "stop" and "clearSystemProxy".
class RecordingCore : public CoreService {
public:
    using CoreService::CoreService;
    QStringList calls;
    int stops() const { return int(calls.count(QStringLiteral("stop"))); }

    QCoro::Task<void> waitForInit() override { co_return; }
    ConnectionStatusStream *watchConnectionStatus() override { return &_stream; }
    QCoro::Task<bool> start() override { co_return true; }
    QCoro::Task<bool> setConfig(QString) override { co_return true; }
    QCoro::Task<void> stop() override
    {
        calls << QStringLiteral("stop");
        Q_EMIT proxyStateReported(false, QStringLiteral("Stopped"));
        co_return;
    }
    QCoro::Task<bool> stopCore() override { co_return true; }
    QCoro::Task<void> setSystemProxy() override { co_return; }
    QCoro::Task<void> clearSystemProxy() override
    {
        calls << QStringLiteral("clearSystemProxy");
        Q_EMIT proxyStateReported(false, QStringLiteral("Stopped"));
        co_return;
    }
    QCoro::Task<bool> selectOutbound(QString, QString) override { co_return true; }

private:
    ConnectionStatusStream _stream;
};
