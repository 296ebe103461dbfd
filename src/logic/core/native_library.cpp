/*
 * Opens the core library and wraps its exports as methods taking and returning Qt types. open()
 * shares one instance per absolute path while someone holds it. Each wrapper finds its export
 * through resolve() on first use, so a missing one shows up as a CoreError only when it is called.
 */
#include "logic/core/native_library.h"

#include "logic/core/core_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

namespace {

// The libraries opened in this process, by absolute path. Kept weakly: the owner
// (the core service) holds the strong reference for the whole run.
std::mutex cacheLock;
// Callers hold `cacheLock` while they use the map.
QHash<QString, std::weak_ptr<NativeLibrary>> &cache()
{
    static QHash<QString, std::weak_ptr<NativeLibrary>> map;
    return map;
}

QString fromCore(const char *text) { return text ? QString::fromUtf8(text) : QString(); }

} // namespace

QString NativeLibrary::fileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("libcore.dll");
#else
    return QStringLiteral("libcore.so");
#endif
}

QString NativeLibrary::defaultPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(fileName());
}

std::shared_ptr<NativeLibrary> NativeLibrary::open(const QString &path, QString *error)
{
    // Made absolute so that a relative and a full path to the same file share one entry.
    const QString key = QFileInfo(path).absoluteFilePath();
    std::lock_guard guard(cacheLock);
    // An unknown path and an instance already destroyed both give null here, and the library is
    // then loaded and its entry overwritten.
    if (auto existing = cache().value(key).lock())
        return existing;

    if (!QFileInfo::exists(key)) {
        // QLibrary would also try other names and report the last one it tried.
        if (error)
            *error = QStringLiteral("Cannot load library %1: the file does not exist").arg(key);
        return nullptr;
    }
    auto library = std::make_unique<QLibrary>(key);
    if (!library->load()) {
        if (error)
            *error = library->errorString();
        return nullptr;
    }
    std::shared_ptr<NativeLibrary> opened(new NativeLibrary(std::move(library), key));
    cache().insert(key, opened);
    return opened;
}

NativeLibrary::NativeLibrary(std::unique_ptr<QLibrary> library, QString path)
    : _library(std::move(library)), _path(std::move(path))
{
}

// The core runs its own threads for the rest of the process, so it is never unloaded.
NativeLibrary::~NativeLibrary() = default;

template <class Fn>
Fn NativeLibrary::resolve(const char *name, Fn &slot)
{
    // The lock covers only the lookup and ends on return, so a long call into the core does not
    // hold it. After a failure the slot stays null and the next call looks again.
    std::lock_guard guard(_lock);
    if (!slot) {
        slot = reinterpret_cast<Fn>(_library->resolve(name));
        if (!slot)
            throw CoreError(QStringLiteral("the core library has no export %1").arg(QLatin1String(name)));
    }
    return slot;
}

bool NativeLibrary::setupOnce(void *api)
{
    // Resolved before the flag is set, so a missing export does not use up the one call.
    auto fn = resolve("setupOnce", _setupOnce);
    {
        std::lock_guard guard(_lock);
        if (_setupOnceDone)
            return false;
        // Set before the call, so of two threads arriving together only one runs it; the other
        // gets false, perhaps while the call is still running.
        _setupOnceDone = true;
    }
    fn(api);
    return true;
}

QString NativeLibrary::setup(const QString &baseDir, const QString &workingDir, const QString &tempDir,
                             qint64 statusPort, unsigned char flag)
{
    auto fn = resolve("setup", _setup);
    // Named buffers keep the UTF-8 text alive until the core's call returns.
    QByteArray base = baseDir.toUtf8(), working = workingDir.toUtf8(), temp = tempDir.toUtf8();
    return fromCore(fn(base.data(), working.data(), temp.data(), static_cast<long long>(statusPort), flag));
}

QString NativeLibrary::changeConfigOptions(const QByteArray &options)
{
    auto fn = resolve("changeConfigOptions", _changeConfigOptions);
    QByteArray copy = options; // the core takes a mutable buffer
    return fromCore(fn(copy.data()));
}

QString NativeLibrary::startWithContent(const QByteArray &content, unsigned char flag)
{
    auto fn = resolve("startWithContent", _startWithContent);
    QByteArray copy = content;
    return fromCore(fn(copy.data(), flag));
}

QString NativeLibrary::stop()
{
    auto fn = resolve("stop", _stop);
    return fromCore(fn());
}
