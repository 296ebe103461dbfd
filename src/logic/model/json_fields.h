#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Lenient readers for record fields: a key that is absent, null or of a type that does
// not fit gives nothing, so a record never fails to read.
namespace JsonFields {

using Json = nlohmann::ordered_json;

// A text; an integer is taken as its decimal text.
std::optional<QString> text(const Json &object, const char *key);
// An integer that fits in int; a real with no fraction counts; true/false are 1/0.
std::optional<int> integer(const Json &object, const char *key);
// true/false; the integers 1 and 0 count.
std::optional<bool> boolean(const Json &object, const char *key);
// An ISO-8601 date-time text, in local time.
std::optional<QDateTime> dateTime(const Json &object, const char *key);

// ISO-8601 date-time: date and time separated by "T" or a space, optional seconds and
// fraction, a trailing "Z" or numeric offset honoured, local time without one; a date
// alone is its local midnight. The result is converted to local time.
std::optional<QDateTime> parseDateTime(const QString &text);
// Local date-time with milliseconds and no zone: "2024-05-01T08:30:00.000".
QString formatDateTime(const QDateTime &value);

// Writers: none becomes null.
Json toJson(const std::optional<QString> &value);
Json toJson(const std::optional<int> &value);
Json toJson(const std::optional<QDateTime> &value);

} // namespace JsonFields
