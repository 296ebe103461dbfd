#pragma once

// Finds the translation keys in the program's sources, C++ and QML.
//
// A key is written as a string literal. Counted as keys:
// - every literal holding a Han character (the keys are the Chinese wording as a rule),
//   outside comments and log lines, except the few below that are no keys;
// - every literal inside the parentheses of translate(), toastKey(), toast() or qsTr();
// - in QML, a literal given to a property that carries a key (label, key, lead, ...Key),
//   which the view hands to qsTr() later.
// The translation table itself (src/logic/translation/) is not scanned.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace KeyScanner {

// Literals with Han characters that are not looked up: fragments matched inside node
// names and core errors, and the maintenance notice's title and button, which stay
// untranslated by design.
inline const QStringList notKeys = {
    QStringLiteral("影音"), QStringLiteral("权限"), QStringLiteral("配置"),
    QStringLiteral("🔧 系统维护"), QStringLiteral("我知道了"),
};

struct Literal {
    qsizetype at; // offset of the opening quote in the source
    QString text; // as written, escapes left alone
};

// The source with comments and the insides of literals blanked out (offsets kept), and
// its literals.
inline std::pair<QString, std::vector<Literal>> strip(const QString &source, bool cpp)
{
    QString code = source;
    std::vector<Literal> literals;
    const qsizetype n = source.size();
    auto blank = [&code](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            if (code[k] != QLatin1Char('\n'))
                code[k] = QLatin1Char(' ');
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = source[i];
        if (source.mid(i, 2) == QLatin1String("//")) {
            qsizetype end = source.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
            blank(i, end);
            i = end;
        } else if (source.mid(i, 2) == QLatin1String("/*")) {
            qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('"') && cpp && i > 0 && source[i - 1] == QLatin1Char('R')) {
            // A raw literal: R"delimiter( ... )delimiter".
            const qsizetype open = source.indexOf(QLatin1Char('('), i);
            const QString close = QLatin1Char(')') + source.mid(i + 1, open - i - 1) + QLatin1Char('"');
            qsizetype end = source.indexOf(close, open);
            end = end < 0 ? n : end;
            literals.push_back({i, source.mid(open + 1, end - open - 1)});
            blank(i + 1, end + close.size() - 1);
            i = end + close.size();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype end = i + 1;
            while (end < n && source[end] != c && source[end] != QLatin1Char('\n'))
                end += source[end] == QLatin1Char('\\') ? 2 : 1;
            if (c == QLatin1Char('"') || !cpp)
                literals.push_back({i, source.mid(i + 1, end - i - 1)});
            blank(i + 1, end);
            i = end + 1;
        } else {
            ++i;
        }
    }
    return {code, literals};
}

// Every key of one source file.
inline QStringList keysOf(const QString &source, bool cpp)
{
    // Han ideographs only: \p{Han} also takes the CJK punctuation that Han text shares.
    static const QRegularExpression han(QStringLiteral("[\\x{3400}-\\x{4DBF}\\x{4E00}-\\x{9FFF}]"));
    static const QRegularExpression call(QStringLiteral("\\b(translate|toastKey|toast|qsTr)\\s*\\("));
    static const QRegularExpression keyProperty(QStringLiteral("\\b(label|key|lead|[A-Za-z]+Key)\\s*:\\s*[\"']"));
    const auto [code, literals] = strip(source, cpp);
    QStringList keys;

    for (const Literal &literal : literals) {
        if (!han.match(literal.text).hasMatch() || notKeys.contains(literal.text))
            continue;
        // The statement the literal stands in: a log line is no key.
        qsizetype start = literal.at;
        while (start > 0 && code[start - 1] != QLatin1Char(';') && code[start - 1] != QLatin1Char('{') &&
               code[start - 1] != QLatin1Char('}'))
            --start;
        if (!code.mid(start, literal.at - start).contains(QLatin1String("logger.")))
            keys << literal.text;
    }
    for (auto it = call.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        qsizetype end = match.capturedEnd() - 1;
        for (int depth = 0; end < code.size(); ++end) {
            if (code[end] == QLatin1Char('('))
                ++depth;
            else if (code[end] == QLatin1Char(')') && --depth == 0)
                break;
        }
        for (const Literal &literal : literals)
            if (literal.at >= match.capturedEnd() && literal.at < end && !notKeys.contains(literal.text))
                keys << literal.text;
    }
    if (!cpp) {
        for (auto it = keyProperty.globalMatch(code); it.hasNext();) {
            const auto match = it.next();
            for (const Literal &literal : literals)
                if (literal.at == match.capturedEnd() - 1)
                    keys << literal.text;
        }
    }
    for (QString &key : keys) // as the program sees it
        key.replace(QLatin1String("\\\""), QLatin1String("\"")).replace(QLatin1String("\\n"), QLatin1String("\n"));
    return keys;
}

// Key → the files (relative to `root`) that use it.
inline QMap<QString, QStringList> scan(const QString &root)
{
    QMap<QString, QStringList> used;
    const QDir base(root);
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = base.relativeFilePath(path);
        if (relative.startsWith(QLatin1String("logic/translation/")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        for (const QString &key : keysOf(source, !path.endsWith(QLatin1String(".qml"))))
            if (!used[key].contains(relative))
                used[key] << relative;
    }
    return used;
}

} // namespace KeyScanner
