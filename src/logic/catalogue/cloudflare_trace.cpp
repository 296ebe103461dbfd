/*
 * Turns a trace body into a lookup table, line by line.
 */
#include "logic/catalogue/cloudflare_trace.h"

#include <QStringList>

QHash<QString, QString> CloudflareTrace::parse(const QByteArray &body)
{
    QHash<QString, QString> fields;
    const QString text = QString::fromUtf8(body);
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QStringList pieces = line.split(QLatin1Char('='));
        // "loc=US" is stored; "a=b=c" gives three pieces and a blank line one, so both are
        // skipped.
        if (pieces.size() == 2)
            fields.insert(pieces[0], pieces[1]);
    }
    return fields;
}
