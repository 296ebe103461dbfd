/*
 * Encrypts text with AES-256-CBC and carries it as Base64, and reverses both steps. seal draws a
 * random IV and hands over to sealWithIv; open decodes both parts and decrypts them with the same
 * key. Failures come back as nullopt, so callers must test the result before using it.
 */
#include "catalogue_cipher.h"

#include <memory>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace devservice::CatalogueCipher {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Only recasts the pointer. The view need not end in a null byte, so its length has to be passed
// along separately.
const unsigned char *bytes(std::string_view text)
{
    return reinterpret_cast<const unsigned char *>(text.data());
}

// One pass of AES-256-CBC in either direction; EVP applies and checks PKCS#7.
std::optional<std::string> runCipher(bool encrypt, std::string_view input, std::string_view key,
                                     std::string_view iv)
{
    // EVP takes bare pointers and reads as many bytes as the cipher needs, so a short key or IV
    // would be read past its end.
    if (key.size() != keyLength || iv.size() != ivLength)
        return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes, so one extra block is enough: 32 bytes in give 48 out. An
    // AES-CBC IV is exactly one block long, which is why ivLength serves here.
    std::string out(input.size() + ivLength, '\0');
    int written = 0;
    int finalWritten = 0;
    auto *outBytes = reinterpret_cast<unsigned char *>(out.data());
    if (EVP_CipherUpdate(ctx.get(), outBytes, &written, bytes(input), static_cast<int>(input.size())) != 1)
        return std::nullopt;
    // Writes the last padded block when encrypting. When decrypting it checks the padding, and a
    // wrong key usually shows up here.
    if (EVP_CipherFinal_ex(ctx.get(), outBytes + written, &finalWritten) != 1)
        return std::nullopt;
    out.resize(static_cast<size_t>(written + finalWritten));
    return out;
}

} // namespace

// The same plaintext, key and IV give the same result, so an IV should not be used twice with one
// key; seal draws a new one per call.
std::optional<Sealed> sealWithIv(std::string_view plaintext, std::string_view keyText, std::string_view rawIv)
{
    auto ciphertext = runCipher(true, plaintext, keyText, rawIv);
    if (!ciphertext)
        return std::nullopt;
    return Sealed{toBase64(*ciphertext), toBase64(rawIv)};
}

std::optional<Sealed> seal(std::string_view plaintext, std::string_view keyText)
{
    std::string iv(ivLength, '\0');
    // If no random bytes can be had, sealing fails rather than going on with the zero-filled IV.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), static_cast<int>(iv.size())) != 1)
        return std::nullopt;
    return sealWithIv(plaintext, keyText, iv);
}

std::optional<std::string> open(std::string_view encryptedBase64, std::string_view ivBase64, std::string_view keyText)
{
    const auto ciphertext = fromBase64(encryptedBase64);
    const auto iv = fromBase64(ivBase64);
    if (!ciphertext || !iv)
        return std::nullopt;
    return runCipher(false, *ciphertext, keyText, *iv);
}

std::string toBase64(std::string_view input)
{
    // Four characters per started group of three bytes, plus one for the null that EVP_EncodeBlock
    // appends but does not count: 4 bytes need 9, and n is 8.
    std::string out(4 * ((input.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), bytes(input),
                                  static_cast<int>(input.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::string> fromBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '+' || c == '/';
        if (c == '=') {
            if (i + 2 < text.size())
                return std::nullopt; // padding only in the last two places
            ++padding;
        } else if (!alphabet || padding > 0) {
            // Refuses characters outside the alphabet and anything but "=" after padding began, so
            // "AB=C" fails at the "C".
            return std::nullopt;
        }
    }
    if (text.empty())
        return std::string();
    // Sized for full groups. "QQ==" decodes to 3 bytes, and taking off its 2 padding places leaves
    // the single byte "A".
    std::string out(text.size() / 4 * 3 + 1, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()), bytes(text),
                                  static_cast<int>(text.size()));
    if (n < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes; drop them.
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

} // namespace devservice::CatalogueCipher
