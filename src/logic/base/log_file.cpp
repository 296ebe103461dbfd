/*
 * Takes over Qt's message handler and appends messages of sufficient level to a size-limited file.
 * install() opens the file and puts handle() in place; handle() formats each line, rotates the
 * files when it would not fit, writes it and may pass the message on. One process-wide State
 * carries the options and the open file, and its lock keeps writing, rotating and lastLines()
 * apart.
 */
#include "logic/base/log_file.h"

#include "logic/base/redact.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>

namespace {

struct State {
    QMutex lock;
    LogFile::Options options;
    QFile file;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

// Owner only: the lines tell what the person did and when.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

State &state()
{
    static State s;
    return s;
}

QString pathOf(const LogFile::Options &options, int generation)
{
    const QString base = options.folder + QStringLiteral("/orvane.log");
    return generation == 0 ? base : base + QLatin1Char('.') + QString::number(generation);
}

// Qt's enum values do not follow severity (QtInfoMsg has the highest number), so levels are
// compared through this order. format() also uses it as an index.
int rank(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 0;
    case QtInfoMsg:
        return 1;
    case QtWarningMsg:
        return 2;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 4;
    }
    return 4;
}

// Shifts every file one generation older; the oldest beyond the count goes. Under the lock.
void rotate(State &s)
{
    s.file.close();
    const int files = std::max(1, s.options.files);
    // QFile::rename() does not overwrite, so the oldest goes first: with 3 files, ".2" is deleted,
    // ".1" becomes ".2" and the current file ".1". With 1 file, the current one is deleted and the
    // loop does not run.
    QFile::remove(pathOf(s.options, files - 1));
    for (int generation = files - 2; generation >= 0; --generation)
        QFile::rename(pathOf(s.options, generation), pathOf(s.options, generation + 1));
    s.file.setFileName(pathOf(s.options, 0));
    if (s.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        s.file.setPermissions(ownerOnly);
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    State &s = state();
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker locker(&s.lock);
        previous = s.options.console ? s.previous : nullptr;
        if (rank(type) >= rank(s.options.minimum) && s.file.isOpen()) {
            const QByteArray line = (LogFile::format(type, context.category, message) + QLatin1Char('\n')).toUtf8();
            // An empty file is not rotated, since that would make no room for a line longer than
            // maxBytes.
            if (s.file.size() > 0 && s.file.size() + line.size() > s.options.maxBytes)
                rotate(s);
            s.file.write(line);
            s.file.flush(); // a crash right after still leaves the line
        }
    }
    // The lock is free again here, so a slow console does not hold up other threads' writes.
    if (previous)
        previous(type, context, message);
    else if (type == QtFatalMsg)
        std::abort();
}

} // namespace

bool LogFile::install(const Options &options)
{
    State &s = state();
    {
        QMutexLocker locker(&s.lock);
        if (!QDir().mkpath(options.folder))
            return false;
        s.options = options;
        s.file.close();
        s.file.setFileName(pathOf(options, 0));
        if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return false;
        s.file.setPermissions(ownerOnly);
        // A second install() changes just the options and the file. Installing handle() again
        // would make it its own previous handler, and with console on it would call itself without
        // end.
        if (s.installed)
            return true;
        s.installed = true;
    }
    s.previous = qInstallMessageHandler(&handle);
    return true;
}

void LogFile::uninstall()
{
    State &s = state();
    if (!s.installed)
        return;
    qInstallMessageHandler(s.previous);
    QMutexLocker locker(&s.lock);
    s.installed = false;
    s.previous = nullptr;
    s.file.close();
}

QString LogFile::folder()
{
    QMutexLocker locker(&state().lock);
    return state().options.folder;
}

QString LogFile::currentPath()
{
    QMutexLocker locker(&state().lock);
    return state().options.folder.isEmpty() ? QString() : pathOf(state().options, 0);
}

QStringList LogFile::lastLines(int count)
{
    State &s = state();
    QMutexLocker locker(&s.lock);
    if (s.options.folder.isEmpty())
        return {};
    QStringList lines;
    for (int generation = 0; generation < std::max(1, s.options.files) && lines.size() < count; ++generation) {
        QFile file(pathOf(s.options, generation));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            break;
        QStringList own = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines = own + lines;
    }
    // With 250 lines gathered and a count of 200, the first 50 are dropped. An entry of several
    // lines counts once per line.
    return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}

QString LogFile::format(QtMsgType type, const char *category, const QString &text)
{
    static const char *const levels[] = {"DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    const QString time = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    const QString cat = QString::fromLatin1(category && *category ? category : "default");
    // The four texts are filled in by one arg() call, so a "%1" inside the message stays as it is.
    QString line = QStringLiteral("%1 %2 %3: %4").arg(time, QString::fromLatin1(levels[rank(type)]), cat, text);
    line.replace(QLatin1Char('\n'), QStringLiteral("\n    ")); // one entry, however many lines
    return Redact::text(line);
}
