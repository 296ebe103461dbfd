#pragma once

#include <string>
#include <string_view>

namespace devservice {

// Random values and one-way digests for tokens, codes and stored credentials.
namespace Secrets {

// n random bytes from the system's generator, as 2n lowercase hexadecimal digits.
std::string randomHex(size_t bytes);
// A code of n decimal digits, uniformly drawn.
std::string randomDigits(size_t digits);
// SHA-256 of the bytes, in lowercase hexadecimal.
std::string sha256Hex(std::string_view data);

// A credential as stored: salt and PBKDF2-HMAC-SHA256 digest, never the credential.
struct StoredCredential {
    std::string salt;
    std::string digest;
};
StoredCredential protect(std::string_view credential);
bool matches(const StoredCredential &stored, std::string_view credential);

} // namespace Secrets
} // namespace devservice
