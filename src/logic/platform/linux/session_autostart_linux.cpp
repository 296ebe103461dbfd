/*
 * Keeps the login entry as a single .desktop file in the user's autostart folder. No setting is
 * cached: a query rereads the file, turning on rewrites it, and turning off deletes it. All of
 * these take the path from entryPath(), so what one call writes is what the next one reads.
 */
#include "logic/platform/session_autostart.h"

#include "logic/platform/linux/autostart_entry.h"
#include "logic/base/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

class XdgAutostart final : public SessionAutostart {
public:
    bool isEnabled() const override
    {
        QFile file(entryPath());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // The file's presence is not enough; its text decides whether the entry counts as active.
        return AutostartEntry::isActive(QString::fromUtf8(file.readAll()));
    }

    bool setEnabled(bool enabled) override
    {
        const QString path = entryPath();
        if (!enabled) {
            // A missing file already means disabled, so turning off twice succeeds.
            if (QFile::exists(path) && !QFile::remove(path)) {
                logger.warning(QStringLiteral("autostart: could not remove ") + path);
                return false;
            }
            return true;
        }
        // QSaveFile does not create folders, and a new account may have no autostart folder yet.
        if (!QDir().mkpath(QFileInfo(path).path())) {
            logger.warning(QStringLiteral("autostart: could not create ") + QFileInfo(path).path());
            return false;
        }
        // The text goes to a temporary file that replaces the entry only on commit(), so a failed
        // write leaves the earlier entry whole.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(AutostartEntry::text(program()).toUtf8()) < 0 ||
            !file.commit()) {
            logger.warning(QStringLiteral("autostart: could not write ") + path + QStringLiteral(": ") +
                           file.errorString());
            return false;
        }
        return true;
    }

private:
    static QString entryPath()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/autostart/com.orvane.Orvane.desktop");
    }

    // The file that was started: an AppImage names itself, the program inside it is
    // gone after the run.
    static QString program()
    {
        const QString appImage = qEnvironmentVariable("APPIMAGE");
        return appImage.isEmpty() ? QCoreApplication::applicationFilePath() : appImage;
    }
};

} // namespace

SessionAutostart *SessionAutostart::platformDefault()
{
    static XdgAutostart autostart;
    return &autostart;
}
