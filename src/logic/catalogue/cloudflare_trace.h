#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The body of a Cloudflare trace: lines "key=value". A line that splits at "=" into
// exactly two pieces sets the key (a later line wins); any other line is ignored.
namespace CloudflareTrace {
QHash<QString, QString> parse(const QByteArray &body);
}
