/*
 * Reads single fields out of a JSON object without throwing on a missing or misfit value. Each
 * reader goes through field(), which folds "not an object", "no such key" and "null" into one null
 * pointer, then accepts only the types it can convert. dateTime() hands its text to
 * parseDateTime(), and the writers turn the same optionals back into JSON, with formatDateTime()
 * for the dates.
 */
#include "logic/model/json_fields.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace JsonFields {
namespace {

const Json *field(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

} // namespace

std::optional<QString> text(const Json &object, const char *key)
{
    const Json *v = field(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_string())
        return QString::fromStdString(v->get_ref<const std::string &>());
    // Must come before the signed test, which holds for unsigned numbers as well: read as signed,
    // a value above the signed 64-bit maximum would come out negative.
    if (v->is_number_unsigned())
        return QString::number(v->get<std::uint64_t>());
    if (v->is_number_integer())
        return QString::number(v->get<std::int64_t>());
    return std::nullopt;
}

std::optional<int> integer(const Json &object, const char *key)
{
    const Json *v = field(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_boolean())
        return v->get<bool>() ? 1 : 0;
    double value = 0;
    if (v->is_number_unsigned())
        value = double(v->get<std::uint64_t>());
    else if (v->is_number_integer())
        value = double(v->get<std::int64_t>());
    else if (v->is_number_float())
        value = v->get<double>();
    else
        return std::nullopt;
    // The range is checked before the cast, because converting a double that int cannot hold is
    // undefined. 2.0 passes as 2, while 2.5 and 3000000000 give nothing.
    if (!std::isfinite(value) || std::trunc(value) != value || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

std::optional<bool> boolean(const Json &object, const char *key)
{
    const Json *v = field(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_boolean())
        return v->get<bool>();
    // Reals are not taken here, so 1.0 gives nothing although integer() reads it as 1.
    if (v->is_number_integer()) {
        const auto n = v->get<std::int64_t>();
        if (n == 0 || n == 1)
            return n == 1;
    }
    return std::nullopt;
}

std::optional<QDateTime> dateTime(const Json &object, const char *key)
{
    const Json *v = field(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return parseDateTime(QString::fromStdString(v->get_ref<const std::string &>()));
}

std::optional<QDateTime> parseDateTime(const QString &text)
{
    // Groups 1 to 3 are the date, 4 to 7 hour, minute, second and fraction, and 8 the zone.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*([+-]?\d{4,6})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int msecs = 0;
    // Padded, then cut to three digits: "5" becomes "500", or 500 ms, and "123456" becomes 123,
    // cut rather than rounded.
    if (const QString fraction = m.captured(7); !fraction.isEmpty())
        msecs = (fraction + QStringLiteral("00")).left(3).toInt();
    // Groups that did not match are empty and convert to 0, which makes a date alone midnight.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msecs);
    if (!time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        const QDateTime local(date, time, Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        return local;
    }
    int offset = 0;
    if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
        QString digits = zone.mid(1);
        // Without the colon "+05:30" and "+0530" are alike: 5 hours and 30 minutes, an offset of
        // 19800 seconds. "-08" has no minutes and gives -28800.
        digits.remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 60 + minutes) * 60 * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    const QDateTime zoned(date, time, QTimeZone(offset));
    if (!zoned.isValid())
        return std::nullopt;
    return zoned.toLocalTime();
}

QString formatDateTime(const QDateTime &value)
{
    // The text carries no offset, so parseDateTime() takes it as local time when it is read back.
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

Json toJson(const std::optional<QString> &value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

Json toJson(const std::optional<int> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json toJson(const std::optional<QDateTime> &value)
{
    return value ? Json(formatDateTime(*value).toStdString()) : Json(nullptr);
}

} // namespace JsonFields
