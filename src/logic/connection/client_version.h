#pragma once

#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

// The one rule for "is a newer client out?", wherever the question is asked: the
// published version at start, and the remote configuration's "show_client_version"
// entries that switch the home and account pages to their download and contact links.
namespace ClientVersion {

// Whether `published` is newer than `installed`; nothing when either is empty or not
// a version (a warning naming `context` is logged for the latter).
std::optional<bool> isNewer(const QString &installed, const QString &published, const QString &context);

// Whether the remote configuration `data` announces, before any unusable entry, a
// client newer than `installed`: every "show_client_version" entry is compared in
// order; an empty value (or an empty `installed`) passes the entry over, a value that
// is not text or either side not being a version ends the walk there.
bool announcedIn(const nlohmann::ordered_json &data, const QString &installed);

// Asks the backend for the remote configuration and applies announcedIn to it with
// the running client's version; false when there is no usable answer. The version
// is stored for the request headers whenever the answer names one.
QCoro::Task<bool> fetchAnnouncement();

} // namespace ClientVersion
