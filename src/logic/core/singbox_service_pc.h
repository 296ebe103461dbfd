#pragma once

#include "logic/core/core_service.h"

#include <QPointer>
#include <QString>

#include <memory>

class NativeLibrary;
class ReceivePort;
class SystemProxy;

// Everything a test may replace in SingBoxServicePc; empty or null means the real thing.
struct SingBoxServiceOptions {
    QString appSupportDir;              // default: the per-user application data directory
    QString libraryPath;                // default: NativeLibrary::defaultPath()
    SystemProxy *systemProxy = nullptr; // taken over as a child; default: the platform's
};

// Desktop core service: prepares the core's directories, loads the native core,
// opens the status port, and starts and stops the core with the stored
// configuration. Blocking calls into the core run on CoreWorker's thread.
class SingBoxServicePc : public CoreService {
    Q_OBJECT
public:
    using Options = SingBoxServiceOptions;

    // Creates the service, starts init() without waiting for it, returns at once.
    static SingBoxServicePc *create(QObject *parent, Options options = {});

    // Directories, library, set-up; completes with the service whatever failed.
    QCoro::Task<CoreService *> init();
    // Opens the status port, then hands the core the messaging interface, the
    // directories and the port. Raises CoreError when the library is absent.
    QCoro::Task<void> setUp();

    QCoro::Task<void> waitForInit() override;
    ConnectionStatusStream *watchConnectionStatus() override;
    QCoro::Task<bool> start() override;
    QCoro::Task<bool> setConfig(QString config) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<bool> stopCore() override;
    QCoro::Task<void> setSystemProxy() override;
    QCoro::Task<void> clearSystemProxy() override;
    QCoro::Task<bool> selectOutbound(QString group, QString name) override;
    bool stopUnderWay() const override { return _stopCalls > 0; }

    QString appSupportDir() const { return _appSupportDir; }
    QString baseDir() const { return _baseDir; }
    QString workingDir() const { return _workingDir; }
    QString tempDir() const { return _tempDir; }
    ReceivePort *statusReceiver() const { return _statusReceiver; }
    bool isLoaded() const { return _box != nullptr; }

Q_SIGNALS:
    void initFinished();

private:
    SingBoxServicePc(QObject *parent, Options options);

    QCoro::Task<void> _initCore();
    // The loaded library; raises CoreError when loading failed.
    std::shared_ptr<NativeLibrary> box() const;

    Options _options;
    QString _appSupportDir;
    QString _baseDir;
    QString _workingDir;
    QString _tempDir;
    ReceivePort *_statusReceiver = nullptr;
    std::shared_ptr<NativeLibrary> _box;
    SystemProxy *_systemProxy;
    ConnectionStatusStream *_statusStream = nullptr;
    bool _initDone = false;
    int _stopCalls = 0; // calls of the core's stop that have not returned
};
