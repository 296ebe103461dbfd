#include "logic/base/rate_text.h"

namespace {

// `value` / `unit` with one decimal, ties rounded up, as a figure is shown.
QString oneDecimal(qint64 value, qint64 unit)
{
    const bool negative = value < 0;
    const unsigned __int128 magnitude = negative ? -static_cast<__int128>(value) : value;
    const auto tenths = static_cast<quint64>((magnitude * 10 + static_cast<quint64>(unit) / 2) / static_cast<quint64>(unit));
    return QStringLiteral("%1%2.%3").arg(negative ? QStringLiteral("-") : QString()).arg(tenths / 10).arg(tenths % 10);
}

} // namespace

QString rateText(qint64 bytesPerSecond)
{
    constexpr qint64 kb = 1024, mb = kb * 1024, gb = mb * 1024;
    if (bytesPerSecond <= 1000 * kb) // k = b / 1024 not above 1000
        return oneDecimal(bytesPerSecond, kb) + QStringLiteral(" k/s");
    if (bytesPerSecond > 1000 * mb) // m = k / 1024 above 1000
        return oneDecimal(bytesPerSecond, gb) + QStringLiteral(" GB");
    return oneDecimal(bytesPerSecond, mb) + QStringLiteral(" m/s");
}
