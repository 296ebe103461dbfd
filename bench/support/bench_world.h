// What the window benchmarks share to start their children: a throwaway world per
// run, an X server of its own, the development service with its test control, and
// the CPU time a child has used.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

namespace bench {

// BENCH_VERBOSE=1 passes the children's logs through.
bool verbose();

// A folder of its own (HOME, XDG folders, runtime folder, TMPDIR) and no session bus,
// so nothing is read from or left in the real session.
class World {
public:
    World();
    QString path() const { return _dir.path(); }
    QString dataHome() const { return _env.value(QStringLiteral("XDG_DATA_HOME")); }
    QProcessEnvironment env() const { return _env; }

private:
    QTemporaryDir _dir;
    QProcessEnvironment _env;
};

// Children's logs go nowhere unless BENCH_VERBOSE is set.
void quietOrForwarded(QProcess &p);

// Asks nicely, then insists.
void stop(QProcess &p);

// An X server of its own on a free display (it reports the number it took).
class Xvfb {
public:
    explicit Xvfb(const QProcessEnvironment &env);
    ~Xvfb() { stop(_p); }
    QString display() const { return _display; }

private:
    QProcess _p;
    QString _display;
};

// The development service (beside this program) on its fixed loopback ports, and its
// test control.
class DevService {
public:
    explicit DevService(const QProcessEnvironment &env);
    ~DevService() { stop(_p); }
    bool ready() const { return _backend > 0; }

    // `data` of the control answer, or nothing when the call failed.
    std::optional<QJsonValue> control(const QByteArray &method, const QString &path, const QJsonObject &body = {});
    QJsonArray journal();
    // Requests the journal holds for `listener`, or -1.
    int requestsTo(const QString &listener);

private:
    QProcess _p;
    QNetworkAccessManager _nam;
    int _backend = 0;
};

// The listener names of the four IP-information services in the service's journal.
const QStringList &ipListeners();

// Whether nothing listens on these loopback ports, asking again each half second for
// up to `waitSeconds`.
bool portsFree(const QList<quint16> &ports, int waitSeconds);

// Fields of /proc/<...>/stat after the command name (which may hold spaces); [0] is
// field 3, the state. `name` receives the command name.
QList<QByteArray> statFields(const QString &path, QByteArray *name = nullptr);
// utime + stime in clock ticks (fields 14 and 15).
qint64 ticksOf(const QList<QByteArray> &fields);
// CPU time (user + system, all threads) `pid` has used, in seconds.
double cpuSecondsOf(qint64 pid);

} // namespace bench
