#pragma once

#include <QByteArray>

namespace Utf8 {
// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points
// above U+10FFFF). ASCII runs are checked eight bytes at a time.
bool isValid(const QByteArray &bytes);
}
