#pragma once

#include <QString>

// The status messages the core posts to its status port.
namespace CoreStatus {

// A status message is a JSON object whose "status" holds a text; anything else
// (not JSON, not an object, no key, null or another type) reads as "".
QString statusFieldOf(const QString &message);

} // namespace CoreStatus
