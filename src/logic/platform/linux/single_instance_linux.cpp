// Linux: a lock file in the user's runtime directory, and the activation socket beside
// it. The kernel drops the lock when the process dies, so a crash never blocks the next
// start; the private runtime directory keeps other users' copies out of the way.
#include "logic/platform/single_instance.h"
#include "logic/platform/single_instance_channel.h"

#include <QDir>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString runtimeDirectory()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir.isEmpty() ? QDir::tempPath() : dir;
}

class LinuxSingleInstance : public SingleInstance {
public:
    LinuxSingleInstance(const QString &name, QObject *parent)
        : SingleInstance(parent), _name(name),
          _channel(QDir(runtimeDirectory()).filePath(name + QStringLiteral("-activate")), this)
    {
        connect(&_channel, &SingleInstanceChannel::knocked, this, &SingleInstance::activationRequested);
    }

    ~LinuxSingleInstance() override
    {
        if (_fd >= 0)
            ::close(_fd);
    }

    bool isFirstInstance() override
    {
        const QByteArray path = QDir(runtimeDirectory()).filePath(_name + QStringLiteral(".lock")).toLocal8Bit();
        _fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (_fd < 0)
            return true; // cannot tell; better to run than to refuse
        if (::flock(_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(_fd);
            _fd = -1;
            _channel.knock();
            return false;
        }
        _channel.listen();
        return true;
    }

private:
    QString _name;
    SingleInstanceChannel _channel;
    int _fd = -1;
};

} // namespace

SingleInstance *SingleInstance::create(const QString &name, QObject *parent)
{
    return new LinuxSingleInstance(name, parent);
}
