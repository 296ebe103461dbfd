/*
 * Decrypts and encrypts byte arrays with AES-256 in CBC mode, and makes MD5 hex digests. The text
 * entry point narrows its arguments to Latin-1 and passes them to the envelope step, which decodes
 * both Base64 fields before the size check and the shared cipher routine. Failures on the cipher
 * path are thrown as std::runtime_error, so callers must be ready to catch.
 */
#include "logic/base/crypto_utils.h"

#include "build_settings.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int blockSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Strict Base64: the standard or the URL-safe alphabet, "=" only as final padding, no
// white space. Written out because the library decoder is several times slower on
// megabyte catalogues.
QByteArray base64(std::string_view text, const char *what)
{
    // Built once, on first use. Characters outside both alphabets map to -1, and so does "=",
    // which is how misplaced padding gets caught.
    static const auto table = [] {
        std::array<signed char, 256> t{};
        t.fill(-1);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int i = 0; i < 62; ++i)
            t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        t['+'] = t['-'] = 62;
        t['/'] = t['_'] = 63;
        return t;
    }();
    auto invalid = [what] {
        return std::runtime_error(std::string("envelope field \"") + what + "\" is not valid Base64");
    };

    std::size_t length = text.size();
    // Padding is stripped only when the full length is a multiple of four: "QQ==" shrinks to 2
    // characters and "QUI=" to 3. In other lengths "=" stays and fails the table lookup.
    if (length % 4 == 0 && length >= 4) { // padded form: at most two "=" at the end
        if (text[length - 1] == '=')
            --length;
        if (text[length - 1] == '=')
            --length;
    }
    // One left-over character carries 6 bits, too few for a byte.
    if (length % 4 == 1)
        throw invalid();

    // The size must match exactly what the loops write, since the buffer starts uninitialised: 6
    // characters give 3 + 1 = 4 bytes.
    QByteArray out(static_cast<qsizetype>(length / 4 * 3 + (length % 4 ? length % 4 - 1 : 0)), Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        const int a = table[in[i]], b = table[in[i + 1]], c = table[in[i + 2]], d = table[in[i + 3]];
        // A single -1 makes the OR negative, so one test covers all four characters.
        if ((a | b | c | d) < 0)
            throw invalid();
        // Four 6-bit values make three bytes: "QUJD" is 16, 20, 9, 3, which packs to 0x414243, or
        // "ABC".
        const std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | std::uint32_t(d);
        *o++ = static_cast<unsigned char>(v >> 16);
        *o++ = static_cast<unsigned char>(v >> 8);
        *o++ = static_cast<unsigned char>(v);
    }
    if (const std::size_t rest = length - i; rest > 0) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < rest; ++k) {
            const int x = table[in[i + k]];
            if (x < 0)
                throw invalid();
            // The shifts are 18, 12 and 6, the same places as in a full group, so the bytes come
            // out of the same top positions.
            v |= std::uint32_t(x) << (18 - 6 * k);
        }
        *o++ = static_cast<unsigned char>(v >> 16);
        if (rest == 3)
            *o++ = static_cast<unsigned char>(v >> 8);
    }
    return out;
}

QByteArray run(const QByteArray &input, const QByteArray &iv, bool encrypt)
{
    // OpenSSL receives the vector and the key as bare pointers without lengths, so both sizes have
    // to be checked before initialisation or it could read past their ends.
    if (iv.size() != blockSize)
        throw std::runtime_error("the initialisation vector is " + std::to_string(iv.size()) + " bytes, not 16");
    const QByteArray keyBytes = CryptoUtils::key();
    if (keyBytes.size() != 32)
        throw std::runtime_error("the catalogue key is not 32 bytes");

    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw std::runtime_error("cipher context unavailable");
    const auto *k = reinterpret_cast<const unsigned char *>(keyBytes.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1)
        throw std::runtime_error("cipher initialisation failed");

    // The spare block is for padding, which adds 1 to 16 bytes on encryption: 16 bytes of input
    // become 32.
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
    // Drops the unused room; the final step may have added up to one more block after `written`.
    out.truncate(written + tail);
    return out;
}

} // namespace

QByteArray CryptoUtils::key() { return QByteArray(BuildSettings::catalogueKey); }

QByteArray CryptoUtils::decryptBytes(const QByteArray &cipherText, const QByteArray &iv)
{
    // The cipher routine casts the size to int and adds one block, so the limit leaves room for
    // both.
    if (cipherText.size() > std::numeric_limits<int>::max() - blockSize)
        throw std::runtime_error("ciphertext too large");
    return run(cipherText, iv, false);
}

QByteArray CryptoUtils::encryptBytes(const QByteArray &plainText, const QByteArray &iv)
{
    if (plainText.size() > std::numeric_limits<int>::max() - blockSize)
        throw std::runtime_error("plaintext too large");
    return run(plainText, iv, true);
}

QByteArray CryptoUtils::decryptEnvelope(std::string_view encrypted, std::string_view iv)
{
    // The second argument only names the field in the error message.
    const QByteArray cipherText = base64(encrypted, "encrypted");
    const QByteArray ivBytes = base64(iv, "iv");
    return decryptBytes(cipherText, ivBytes);
}

QString CryptoUtils::decryptAES(const QString &encrypted, const QString &iv)
{
    // Base64 is ASCII: any other character becomes '?', which the strict decoder rejects.
    const QByteArray e = encrypted.toLatin1();
    const QByteArray v = iv.toLatin1();
    // Decrypted bytes that are not valid UTF-8 turn into replacement characters here; binary
    // content needs the byte-returning methods.
    return QString::fromUtf8(decryptEnvelope(std::string_view(e.constData(), e.size()), std::string_view(v.constData(), v.size())));
}

QString CryptoUtils::generateMd5(const QString &text)
{
    // Hashes the UTF-8 form and gives 32 lower-case hex digits, for empty text too.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}
