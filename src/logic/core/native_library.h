#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

class QLibrary;

// The opened native core and its five exports. Each export is looked up by name on
// its first use and kept; an export the library lacks raises CoreError at that use.
// Loading the same file twice in one process yields the same object, so setupOnce
// reaches the core once per process however many services ask for it.
class NativeLibrary {
public:
    // "libcore.dll" on Windows, "libcore.so" elsewhere.
    static QString fileName();
    // The core beside the executable.
    static QString defaultPath();

    // Opens the library at `path`; null with `error` filled in when it cannot be loaded.
    static std::shared_ptr<NativeLibrary> open(const QString &path, QString *error);

    ~NativeLibrary();
    NativeLibrary(const NativeLibrary &) = delete;
    NativeLibrary &operator=(const NativeLibrary &) = delete;

    QString path() const { return _path; }

    // Calls the export the first time only; later calls do nothing and answer false.
    bool setupOnce(void *api);
    QString setup(const QString &baseDir, const QString &workingDir, const QString &tempDir, qint64 statusPort,
                  unsigned char flag);
    QString changeConfigOptions(const QByteArray &options);
    QString startWithContent(const QByteArray &content, unsigned char flag);
    QString stop();

private:
    using SetupOnceFn = void (*)(void *);
    using SetupFn = char *(*)(char *, char *, char *, long long, unsigned char);
    using ChangeConfigOptionsFn = char *(*)(char *);
    using StartWithContentFn = char *(*)(char *, unsigned char);
    using StopFn = char *(*)();

    NativeLibrary(std::unique_ptr<QLibrary> library, QString path);

    // The export's address, looked up on first use; throws CoreError when missing.
    template <class Fn>
    Fn resolve(const char *name, Fn &slot);

    std::unique_ptr<QLibrary> _library;
    QString _path;
    std::mutex _lock;
    bool _setupOnceDone = false;
    SetupOnceFn _setupOnce = nullptr;
    SetupFn _setup = nullptr;
    ChangeConfigOptionsFn _changeConfigOptions = nullptr;
    StartWithContentFn _startWithContent = nullptr;
    StopFn _stop = nullptr;
};
