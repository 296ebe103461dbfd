#pragma once

// Small helpers shared by the fuzz targets: the input as Qt bytes, and a check that
// names the broken rule before it ends the run (libFuzzer keeps the input).

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

[[noreturn]] inline void fail(const char *rule, const QString &detail = {})
{
    std::fprintf(stderr, "\nbroken rule: %s\n", rule);
    if (!detail.isEmpty())
        std::fprintf(stderr, "  %s\n", detail.toUtf8().constData());
    std::abort();
}

inline void check(bool holds, const char *rule, const QString &detail = {})
{
    if (!holds)
        fail(rule, detail);
}

} // namespace fuzz
