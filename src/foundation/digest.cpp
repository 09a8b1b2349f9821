/*
 * Computes hashes and MACs with OpenSSL and draws its random bytes. Texts are hashed in one call
 * through Digest, whereas files go through FeedFile in pieces, so their size does not matter to
 * memory. Results are built in local buffers and copied into the returned string.
 */
#include "foundation/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <vector>

#include "foundation/base64.h"
#include "foundation/files.h"
#include "foundation/string_utils.h"

namespace {

constexpr DWORD kFileReadSize = 256 << 10;

// Returns raw bytes. No digest is empty, so an empty string can stand for failure.
std::string Digest(const EVP_MD* algorithm, std::string_view data) {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!EVP_Digest(data.data(), data.size(), digest, &length, algorithm, nullptr)) return {};
    return std::string(AsText({digest, length}));
}

bool FeedFile(EVP_MD_CTX* context, HANDLE file) {
    std::vector<uint8_t> piece(kFileReadSize);
    DWORD read = 0;
    while (::ReadFile(file, piece.data(), kFileReadSize, &read, nullptr)) {
        // A successful read of no bytes marks the end of the file. A failed read ends the loop
        // instead and gives false, so part of a file never passes for the whole.
        if (read == 0) return true;
        if (!EVP_DigestUpdate(context, piece.data(), read)) return false;
    }
    return false;
}

}  // namespace

bool RandomBytes(MutableByteView bytes) {
    return bytes.size() <= INT_MAX && RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    // Different lengths return at once, so the time can reveal the length but not the content.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string HmacSha256Base64Url(std::string_view message, std::string_view key) {
    if (key.empty()) key = "";  // to OpenSSL a null key is not an empty one
    uint8_t mac[EVP_MAX_MD_SIZE];
    size_t length = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(), AsBytes(message).data(),
                   message.size(), mac, sizeof mac, &length)) {
        return {};
    }
    // A MAC of 32 bytes has 256 bits; at 6 bits a character that takes 43.
    return Base64UrlEncode({mac, length});
}

std::string Sha256Digest(std::string_view data) {
    return Digest(EVP_sha256(), data);
}

std::string Sha512StringHex(std::string_view data) {
    return BytesToHex(AsBytes(Digest(EVP_sha512(), data)));
}

std::string Sha512FileHex(std::string_view path) {
    const UniqueHandle file = OpenFileForReading(path);
    const UniqueResource<EVP_MD_CTX*, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // The chain stops at the first failure, so the digest is finished only after the whole file
    // was fed.
    const bool done = file && context && EVP_DigestInit_ex2(context.get(), EVP_sha512(), nullptr) &&
                      FeedFile(context.get(), file.get()) && EVP_DigestFinal_ex(context.get(), digest, &length);
    return done ? BytesToHex({digest, length}) : std::string();
}
