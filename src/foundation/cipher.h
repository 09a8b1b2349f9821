// The two cipher formats, for any thread. Nothing here logs.
//
// AES-256-GCM protects small records as [12-byte random IV][ciphertext][16-byte tag].
// AES-XTS enciphers bulk data without changing its length, in pieces of 1 MiB that all start from the same tweak. A
// tail of less than 16 bytes belongs to the piece before it.
//
// The forms without a key use the installation's default key and tweak (default_key.h), and fail without them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/bytes.h"

using CipherKey = std::array<uint8_t, 32>;
using CipherTweak = std::array<uint8_t, 16>;

inline constexpr size_t kAesGcmOverhead = 28;
inline constexpr size_t kAesXtsMinLength = 16;

// The first 32 bytes of the text, padded with zeros.
CipherKey MakeCipherKey(std::string_view text);

std::optional<std::string> AesGcmEncrypt(ByteView plain, const CipherKey& key);
std::optional<std::string> AesGcmEncrypt(ByteView plain);

// Nothing for a wrong key, a damaged blob or an empty plaintext.
std::optional<std::string> AesGcmDecrypt(ByteView blob, const CipherKey& key);
std::optional<std::string> AesGcmDecrypt(ByteView blob);
// With MakeCipherKey(keyText), or the default key for an empty text.
std::optional<std::string> AesGcmDecryptWithKey(ByteView blob, std::string_view keyText);

// A key of 32 bytes selects AES-128, one of 64 AES-256; its two halves must differ. `out` has the length of `in` and is
// either the very same memory or apart from it. After a failure its content is undefined.
bool AesXtsEncrypt(ByteView in, MutableByteView out, ByteView key, const CipherTweak& tweak);
bool AesXtsDecrypt(ByteView in, MutableByteView out, ByteView key, const CipherTweak& tweak);
bool AesXtsEncrypt(ByteView in, MutableByteView out);
bool AesXtsDecrypt(ByteView in, MutableByteView out);
