/*
 * Draws random tokens and codes, hashes data, and stores credentials in a form that can be checked
 * but not read back. Randomness comes from randomBytes, which throws when the generator fails.
 * protect and matches both go through derive, so a check repeats the same computation with the
 * stored salt.
 */
#include "secrets.h"

#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace devservice::Secrets {

namespace {

// Neither this count nor the digest length is stored with a credential, so changing either makes
// digests derived earlier stop matching.
constexpr int pbkdf2Iterations = 1000; // enough for a loopback service, quick in tests
constexpr size_t digestLength = 32;

std::string randomBytes(size_t n)
{
    std::string out(n, '\0');
    if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("system random generator failed");
    return out;
}

std::string toHex(std::string_view data)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    // The unsigned type keeps the shift from giving a negative index for bytes from 0x80 up; 0xaf
    // becomes "af".
    for (const unsigned char c : data) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0f]);
    }
    return out;
}

std::string derive(std::string_view credential, std::string_view salt)
{
    std::string out(digestLength, '\0');
    PKCS5_PBKDF2_HMAC(credential.data(), static_cast<int>(credential.size()),
                      reinterpret_cast<const unsigned char *>(salt.data()), static_cast<int>(salt.size()),
                      pbkdf2Iterations, EVP_sha256(), static_cast<int>(out.size()),
                      reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

} // namespace

std::string randomHex(size_t bytes)
{
    return toHex(randomBytes(bytes));
}

std::string randomDigits(size_t digits)
{
    std::string out;
    // Bytes 250 to 255 are dropped and drawn again; with them, digits 0 to 5 would have 26 chances
    // in 256 and 6 to 9 only 25.
    while (out.size() < digits) {
        const auto byte = static_cast<unsigned char>(randomBytes(1)[0]);
        if (byte < 250) // 250 = 25 * 10: keeps every digit equally likely
            out.push_back(static_cast<char>('0' + byte % 10));
    }
    return out;
}

std::string sha256Hex(std::string_view data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    return toHex(std::string_view(reinterpret_cast<const char *>(digest), length));
}

StoredCredential protect(std::string_view credential)
{
    StoredCredential stored;
    stored.salt = randomBytes(16);
    stored.digest = derive(credential, stored.salt);
    return stored;
}

bool matches(const StoredCredential &stored, std::string_view credential)
{
    const std::string candidate = derive(credential, stored.salt);
    // The length test comes first because the constant-time comparison reads the same number of
    // bytes from both sides; an empty stored digest therefore never matches.
    return candidate.size() == stored.digest.size()
        && CRYPTO_memcmp(candidate.data(), stored.digest.data(), candidate.size()) == 0;
}

} // namespace devservice::Secrets
