#pragma once

#include <QString>

// Every key of the preferences store, named once: the file outlives a version of the
// client, so a key spelt twice is a setting lost when one spelling changes.
namespace PrefKeys {

// The node choice: "name,tag,delay" as shown, and the outbound tag alone.
inline const QString currentProxy = QStringLiteral("currentProxy");
inline const QString currentProxyName = QStringLiteral("currentProxyName");
// The generated core configuration (its controller secret included).
inline const QString currentConfig = QStringLiteral("current_config");
// The routing lists of the catalogue: the selector's and the direct domains.
inline const QString selectorDomains = QStringLiteral("net_1");
inline const QString directDomains = QStringLiteral("net_2");
// The last good region detection.
inline const QString cachedGeoInfo = QStringLiteral("cached_geo_info");
// The account record without its token, and whether one is signed in.
inline const QString tokenInfo = QStringLiteral("token_info");
inline const QString isLogin = QStringLiteral("isLogin");
// The installation's device identifier where no secret store keeps it.
inline const QString deviceId = QStringLiteral("glimmer_uuid");
// The user's language and the theme choice.
inline const QString language = QStringLiteral("lan");
inline const QString themeMode = QStringLiteral("theme_mode");
// The installed client version, sent as a request header.
inline const QString version = QStringLiteral("version");
// Whether the program connects by itself once it has started ("connect when started").
inline const QString connectOnStart = QStringLiteral("connect_on_start");
// The review policy's memory.
inline const QString hasRated = QStringLiteral("hasRated");
inline const QString hasStartedVpn = QStringLiteral("hasStartedVpn");
inline const QString lastReviewRequestTime = QStringLiteral("lastReviewRequestTime");
inline const QString reviewCount = QStringLiteral("reviewCount");
inline const QString consecutiveRejections = QStringLiteral("consecutiveRejections");
inline const QString lastRejectedTime = QStringLiteral("lastRejectedTime");

} // namespace PrefKeys
