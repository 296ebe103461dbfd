/*
 * Decides whether a newer client than the running one is out by parsing and comparing version
 * texts. fetchAnnouncement awaits the remote configuration, stores the running version when the
 * array has a matching entry, and hands the array to announcedIn, which calls isNewer on the
 * usable entries. An unusable version comes back as an empty optional, so that a caller can tell
 * it from "not newer".
 */
#include "logic/connection/client_version.h"

#include "logic/prefs/pref_keys.h"
#include "logic/backend/api.h"
#include "logic/base/logger.h"
#include "logic/base/version_com.h"
#include "logic/prefs/sp_util.h"

#include <QCoreApplication>

namespace ClientVersion {

std::optional<bool> isNewer(const QString &installed, const QString &published, const QString &context)
{
    if (installed.isEmpty() || published.isEmpty())
        return std::nullopt;
    try {
        // Strictly less: a compareTo of 0 gives false, so the same version on both sides is not an
        // update.
        return VersionCom::parse(installed).compareTo(VersionCom::parse(published)) < 0;
    } catch (const VersionCom::FormatError &e) {
        logger.warning(context + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

bool announcedIn(const nlohmann::ordered_json &data, const QString &installed)
{
    if (!data.is_array())
        return false;
    const QString context = QStringLiteral("show_client_version");
    for (const auto &entry : data) {
        // is_object() has to come first, because value() throws on any other JSON type. The null
        // default makes an entry without a "name" compare unequal, so it is passed over.
        if (!entry.is_object() || entry.value("name", nlohmann::ordered_json()) != "show_client_version")
            continue;
        const auto val = entry.find("val");
        if (val == entry.end() || !val->is_string()) {
            logger.warning(context + QStringLiteral(": the value is not text"));
            return false;
        }
        const QString announced = QString::fromStdString(val->get<std::string>());
        if (announced.isEmpty() || installed.isEmpty())
            continue;
        const std::optional<bool> newer = isNewer(installed, announced, context);
        if (!newer)
            return false;
        if (*newer)
            return true;
    }
    return false;
}

QCoro::Task<bool> fetchAnnouncement()
{
    const BaseResponse answer = co_await CommonRequest::getConfig();
    if (answer.code != BaseResponse::success || !answer.data.is_array())
        co_return false;
    const QString installed = QCoreApplication::applicationVersion();
    for (const auto &entry : answer.data) {
        if (entry.is_object() && entry.value("name", nlohmann::ordered_json()) == "show_client_version") {
            SpUtil::setData(PrefKeys::version, installed); // not awaited
            // One store is enough, however many entries match.
            break;
        }
    }
    co_return announcedIn(answer.data, installed);
}

} // namespace ClientVersion
