#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace devservice {

// The catalogue's encryption: AES-256-CBC with PKCS#7 padding, the key being the
// 32 bytes of the key text, texts carried as Base64. Written apart from the client's
// own cipher and Base64 on purpose: the service checks the client against an
// independent implementation, so a mistake shared by both could not pass unseen.
namespace CatalogueCipher {

inline constexpr size_t keyLength = 32;
inline constexpr size_t ivLength = 16;

struct Sealed {
    std::string encrypted; // Base64 of the ciphertext
    std::string iv;        // Base64 of the 16-byte IV
};

// Encrypts with a fresh random IV. The key text must be exactly 32 bytes.
std::optional<Sealed> seal(std::string_view plaintext, std::string_view keyText);
// Encrypts with the given raw 16-byte IV (known-answer tests).
std::optional<Sealed> sealWithIv(std::string_view plaintext, std::string_view keyText, std::string_view rawIv);
// Decrypts both Base64 texts; nullopt on bad Base64, a wrong IV length or bad padding.
std::optional<std::string> open(std::string_view encryptedBase64, std::string_view ivBase64,
                                std::string_view keyText);

std::string toBase64(std::string_view bytes);
// Strict decoding: whole quanta of four, standard alphabet, padding only at the end.
std::optional<std::string> fromBase64(std::string_view text);

} // namespace CatalogueCipher
} // namespace devservice
