/*
 * Builds the autostart file's text and judges from such a text whether the entry is on. The
 * program path goes through execArgument because an Exec value is read through two layers: the
 * file's string escapes first, then the quoting rules of the Exec key.
 */
#include "logic/platform/linux/autostart_entry.h"

#include <QStringList>

namespace AutostartEntry {

QString execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs quotes, or it would vanish from the command line.
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString out;
    for (QChar c : argument) {
        if (c == QLatin1Char('%')) {
            out += QStringLiteral("%%"); // a field code otherwise
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n"); // the file's escape: a raw one would end the line
        } else if (needsQuotes && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                                   c == QLatin1Char('\\'))) {
            // Quoting escapes these with a backslash; the file's string escapes then
            // double every backslash.
            out += QStringLiteral("\\\\");
            // With the two backslashes added above, a `$` comes out as `\\$` and a single
            // backslash as four.
            out += c == QLatin1Char('\\') ? QStringLiteral("\\\\") : QString(c);
        } else {
            out += c;
        }
    }
    return needsQuotes ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

QString text(const QString &program)
{
    // One arg() call does not scan the inserted text again, so doubled percent signs in the path
    // survive.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Orvane\n"
                          "Icon=com.orvane.Orvane\n"
                          "Exec=%1 --tray\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(program));
}

bool isActive(const QString &entryText)
{
    for (const QString &raw : entryText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.compare(QStringLiteral("Hidden=true"), Qt::CaseInsensitive) == 0 ||
            line.compare(QStringLiteral("X-GNOME-Autostart-enabled=false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    // Text without the group header, empty text included, counts as inactive.
    return entryText.contains(QStringLiteral("[Desktop Entry]"));
}

} // namespace AutostartEntry
