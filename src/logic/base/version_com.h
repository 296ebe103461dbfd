#pragma once

#include <QString>

#include <stdexcept>

// A published version "major.minor.patch" and its ordering.
class VersionCom {
public:
    // Raised by parse for anything but three dot-separated decimal integers.
    class FormatError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;

    // "1.0.10" -> {1, 0, 10}; "1.0", "1.0.3.4", "1..3", "v1.0.3" raise FormatError.
    static VersionCom parse(const QString &text);

    // -1, 0 or 1 as this version is lower than, equal to or higher than `other`.
    int compareTo(const VersionCom &other) const;

    QString toString() const;
};
