/*
 * Encrypts and decrypts with AES-256 in CBC mode under the key from the build settings, and
 * computes MD5 digests as hex. Both directions share one routine that checks the sizes of key and
 * vector first. The text variant decodes Base64 before decrypting, and failures in decoding or in
 * the cipher are thrown as std::runtime_error.
 */
#include "utils/cryto_utils.h"

#include "build_settings.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// The AES block size in bytes, which is also the length of a CBC initialisation vector.
constexpr int blockSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QByteArray base64(const QString &text, const char *what)
{
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 maps non-Latin-1 characters to '?', which the strict decoder rejects.
    if (!decoded)
        throw std::runtime_error(std::string("envelope field \"") + what + "\" is not valid Base64");
    return *decoded;
}

QByteArray run(const QByteArray &input, const QByteArray &iv, bool encrypt)
{
    if (iv.size() != blockSize)
        throw std::runtime_error("the initialisation vector is " + std::to_string(iv.size()) + " bytes, not 16");
    const QByteArray keyBytes = CrytoUtils::key();
    // OpenSSL receives a bare pointer and reads as many bytes as the cipher needs, so a shorter
    // key would be read past its end.
    if (keyBytes.size() != 32)
        throw std::runtime_error("the catalogue key is not 32 bytes");

    // The smart pointer frees the context on every way out, including the throws below.
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw std::runtime_error("cipher context unavailable");
    const auto *k = reinterpret_cast<const unsigned char *>(keyBytes.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1)
        throw std::runtime_error("cipher initialisation failed");

    // Padding adds between 1 and 16 bytes on encryption: 20 bytes become 32, and 16 become 32 as
    // well. One extra block is therefore enough.
    QByteArray out(input.size() + blockSize, Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char *>(input.constData()),
                         static_cast<int>(input.size())) != 1)
        throw std::runtime_error("cipher update failed");
    int tail = 0;
    // On decryption this checks the length and every byte of the PKCS#7 padding.
    if (EVP_CipherFinal_ex(ctx.get(), o + written, &tail) != 1)
        throw std::runtime_error(encrypt ? "encryption failed" : "bad padding or length of the ciphertext");
    // Cuts the spare room, leaving only what the two cipher steps wrote.
    out.truncate(written + tail);
    return out;
}

} // namespace

QByteArray CrytoUtils::key() { return QByteArray(BuildSettings::catalogueKey); }

QByteArray CrytoUtils::decryptBytes(const QByteArray &cipherText, const QByteArray &iv)
{
    // OpenSSL counts in int, and the output buffer is one block larger than the input, so the
    // limit leaves room for that block.
    if (cipherText.size() > std::numeric_limits<int>::max() - blockSize)
        throw std::runtime_error("ciphertext too large");
    return run(cipherText, iv, false);
}

QByteArray CrytoUtils::encryptBytes(const QByteArray &plainText, const QByteArray &iv)
{
    if (plainText.size() > std::numeric_limits<int>::max() - blockSize)
        throw std::runtime_error("plaintext too large");
    return run(plainText, iv, true);
}

QString CrytoUtils::decryptAES(const QString &encrypted, const QString &iv)
{
    const QByteArray cipherText = base64(encrypted, "encrypted");
    const QByteArray ivBytes = base64(iv, "iv");
    // Bytes that are not valid UTF-8 do not throw; they come out as replacement characters.
    return QString::fromUtf8(decryptBytes(cipherText, ivBytes));
}

QString CrytoUtils::generateMd5(const QString &text)
{
    // Hashes the UTF-8 form and returns 32 lower-case hex digits.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}
