#pragma once

#include <QString>

// The national flag pictures compiled into the program.
namespace FlagPicture {

// "qrc:/flags/<code>.svg" for a two-letter country code (any case) whose flag is there;
// "" otherwise (an empty, one-letter or unknown code), and the caller shows its generic
// picture instead.
QString url(const QString &countryCode);

} // namespace FlagPicture
