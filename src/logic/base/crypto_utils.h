#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

// Catalogue decryption and the password digest. AES-256-CBC with PKCS#7 padding; the
// key is the 32 UTF-8 bytes of the catalogue key text, a build setting.
class CryptoUtils {
public:
    // `encrypted` and `iv`: the Base64 texts of the catalogue envelope. The plaintext is
    // decoded as UTF-8 with malformed sequences replaced by U+FFFD. Throws
    // std::runtime_error on bad Base64, an IV that is not 16 bytes, or bad padding.
    static QString decryptAES(const QString &encrypted, const QString &iv);

    // The plaintext bytes of the envelope's two Base64 texts, before text decoding.
    // Throws as decryptAES does.
    static QByteArray decryptEnvelope(std::string_view encrypted, std::string_view iv);

    // The same on raw bytes, without the text decoding. Throws as decryptAES does.
    static QByteArray decryptBytes(const QByteArray &cipherText, const QByteArray &iv);
    // The inverse, for the support tool, tests and benchmarks. Throws std::runtime_error
    // when the IV is not 16 bytes.
    static QByteArray encryptBytes(const QByteArray &plainText, const QByteArray &iv);

    // MD5 of the UTF-8 bytes of `text`, 32 lower-case hexadecimal digits.
    static QString generateMd5(const QString &text);

    // The key bytes in use (the build setting's text).
    static QByteArray key();
};
