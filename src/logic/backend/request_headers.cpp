/*
 * Fills in a request's headers from the registered session, the stored preferences and the cached
 * device identifier. Values are looked up afresh on each call, so a new token or language applies
 * from the next request on. Empty values leave their header out, except for the device identifier.
 */
#include "logic/backend/request_headers.h"

#include "logic/prefs/pref_keys.h"
#include "logic/backend/backend_session.h"
#include "logic/prefs/sp_util.h"
#include "logic/account/device_utils.h"
#include "logic/base/service_registry.h"

namespace RequestHeaders {

void stamp(QNetworkRequest &request)
{
    const BackendSession *session = ServiceRegistry::find<BackendSession>();
    const QString token = session ? session->authorization() : QString();
    if (!token.isEmpty())
        request.setRawHeader("Authorization", token.toUtf8());

    const QString lan = SpUtil::getData<QString>(PrefKeys::language);
    if (!lan.isEmpty()) {
        request.setRawHeader("Content-Language", lan.toUtf8());
        // With "en" stored, the cookie reads "i18n=en; dark_mode=1"; the dark_mode part is fixed
        // and does not follow the theme.
        request.setRawHeader("Cookie", (QStringLiteral("i18n=") + lan + QStringLiteral("; dark_mode=1")).toUtf8());
    }

    const QString version = SpUtil::getData<QString>(PrefKeys::version, QString());
    if (!version.isEmpty())
        request.setRawHeader("X-CLIENT-VERSION", version.toUtf8());

    // Present on every request, empty while no identifier exists (a null value would
    // drop the header).
    QByteArray deviceId = DeviceUtil::getDeviceIdFromCache().toUtf8();
    if (deviceId.isNull())
        deviceId = QByteArray("");
    request.setRawHeader("X-Device-Id", deviceId);
}

} // namespace RequestHeaders
