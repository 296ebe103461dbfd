// Any body through the Cloudflare trace reader. Every kept entry comes from a line
// that splits at "=" into exactly two pieces, the last such line of a key wins, and
// the region record takes "ip" and "loc" from those entries.
#include "fuzz_support.h"

#include "logic/catalogue/cloudflare_trace.h"
#include "logic/catalogue/geo_record.h"

#include <QHash>
#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body = fuzz::bytesOf(data, size);
    const QHash<QString, QString> fields = CloudflareTrace::parse(body);

    // The expected entries, found from the last line backwards: the first seen wins.
    QHash<QString, QString> expected;
    const QStringList lines = QString::fromUtf8(body).split(QLatin1Char('\n'));
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const qsizetype sign = line->indexOf(QLatin1Char('='));
        if (sign < 0 || line->indexOf(QLatin1Char('='), sign + 1) >= 0)
            continue;
        const QString key = line->left(sign);
        if (!expected.contains(key))
            expected.insert(key, line->mid(sign + 1));
    }
    fuzz::check(fields == expected, "the trace keeps exactly the last one-\"=\" line of each key");

    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        fuzz::check(!it.key().contains(QLatin1Char('=')) && !it.value().contains(QLatin1Char('=')),
                    "no kept piece holds \"=\"");
        fuzz::check(!it.key().contains(QLatin1Char('\n')) && !it.value().contains(QLatin1Char('\n')),
                    "no kept piece spans lines");
    }

    const GeoInfo info = GeoAnswer::fromCloudflareTrace(body);
    fuzz::check(info.ip == fields.value(QStringLiteral("ip")) && info.countryCode == fields.value(QStringLiteral("loc")) &&
                    info.isp == QLatin1String("Cloudflare"),
                "the region record reads \"ip\" and \"loc\" and names Cloudflare");
    return 0;
}
