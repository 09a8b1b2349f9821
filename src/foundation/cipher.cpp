/*
 * Runs AES-GCM and AES-XTS on OpenSSL contexts borrowed from one pool per algorithm. An operation
 * borrows a context, sets key, IV or tweak and direction with Start, and feeds its data through
 * Update. GCM then closes with FinishGcm and its tag, while XTS works piece by piece. The forms
 * without a key fetch the default key and call those with one.
 */
#include "foundation/cipher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>

#include "foundation/default_key.h"
#include "foundation/digest.h"
#include "foundation/handles.h"
#include "foundation/immortal.h"
#include "foundation/object_pool.h"

namespace {

constexpr size_t kGcmIvSize = 12;
constexpr size_t kGcmTagSize = 16;
static_assert(kAesGcmOverhead == kGcmIvSize + kGcmTagSize);

// Part of the format: data enciphered with another piece size would decipher wrongly beyond the
// smaller of the two.
constexpr size_t kXtsPieceSize = 1 << 20;
constexpr size_t kXts128KeySize = 32;
constexpr size_t kXts256KeySize = 64;

enum class Direction { Decrypt = 0, Encrypt = 1 };

using UniqueCipherContext = UniqueResource<EVP_CIPHER_CTX*, EVP_CIPHER_CTX_free>;

// Choosing the algorithm is the costly step, so a context keeps it for life and is only given new keys.
template <const EVP_CIPHER* (*Cipher)()>
EVP_CIPHER_CTX* CreateContext() {
    UniqueCipherContext context(EVP_CIPHER_CTX_new());
    // Key and IV stay null here, since Start supplies them for each operation.
    if (!context || !EVP_EncryptInit_ex2(context.get(), Cipher(), nullptr, nullptr, nullptr)) return nullptr;
    return context.release();
}

template <const EVP_CIPHER* (*Cipher)()>
auto BorrowContext() {
    // Each algorithm instantiates its own static pool, so a borrowed context already has the right
    // cipher.
    static Immortal<ObjectPool<UniqueCipherContext, CreateContext<Cipher>>> pool;
    return pool->Borrow();
}

// The null cipher argument keeps the context's algorithm. OpenSSL reads as many key bytes as that
// algorithm needs, so the key's length must be right beforehand. A context that could not be
// created fails here, which spares callers the check.
bool Start(EVP_CIPHER_CTX* context, Direction direction, const uint8_t* key, const uint8_t* iv) {
    return context && EVP_CipherInit_ex2(context, nullptr, key, iv, static_cast<int>(direction), nullptr);
}

bool Update(EVP_CIPHER_CTX* context, ByteView in, uint8_t* out) {
    if (in.empty()) return true;
    int produced = 0;
    // OpenSSL counts in int, so a longer input is refused before the cast could cut its length.
    return in.size() <= INT_MAX && EVP_CipherUpdate(context, out, &produced, in.data(), static_cast<int>(in.size()));
}

// GCM has no padding, so the final step writes no data. When encrypting it completes the tag; when
// decrypting it compares the tag set before and fails on a mismatch.
bool FinishGcm(EVP_CIPHER_CTX* context) {
    uint8_t nothing[EVP_MAX_BLOCK_LENGTH];
    int produced = 0;
    return EVP_CipherFinal_ex(context, nothing, &produced);
}

bool RunXtsPieces(EVP_CIPHER_CTX* context, ByteView in, uint8_t* out) {
    while (!in.empty()) {
        // XTS cannot process fewer than 16 bytes at once. 1 MiB + 10 bytes therefore go as one
        // piece, 1 MiB + 16 as two.
        const size_t piece = in.size() < kXtsPieceSize + kAesXtsMinLength ? in.size() : kXtsPieceSize;
        // To OpenSSL every update is a data unit of its own, which starts from the tweak again.
        if (!Update(context, in.first(piece), out)) return false;
        in = in.subspan(piece);
        out += piece;
    }
    return true;
}

bool RunXts(Direction direction, ByteView in, MutableByteView out, ByteView key, const CipherTweak& tweak) {
    if (in.size() != out.size()) return false;
    const auto run = [&](const auto& context) {
        return Start(context.get(), direction, key.data(), tweak.data()) && RunXtsPieces(context.get(), in, out.data());
    };
    // The borrowed context is a temporary that lives until run has returned.
    if (key.size() == kXts128KeySize) return run(BorrowContext<EVP_aes_128_xts>());
    return key.size() == kXts256KeySize && run(BorrowContext<EVP_aes_256_xts>());
}

}  // namespace

CipherKey MakeCipherKey(std::string_view text) {
    CipherKey key{};
    std::ranges::copy(AsBytes(text.substr(0, key.size())), key.begin());
    return key;
}

std::optional<std::string> AesGcmEncrypt(ByteView plain, const CipherKey& key) {
    // 100 bytes of plaintext give 128: the IV at 0, the ciphertext at 12 and the tag at 112.
    std::string blob(plain.size() + kAesGcmOverhead, '\0');
    const MutableByteView iv = AsMutableBytes(blob).first(kGcmIvSize);
    const MutableByteView tag = AsMutableBytes(blob).last(kGcmTagSize);

    const auto context = BorrowContext<EVP_aes_256_gcm>();
    // The IV must be filled before Start reads it, and the tag exists only after FinishGcm.
    const bool done = RandomBytes(iv) && Start(context.get(), Direction::Encrypt, key.data(), iv.data()) &&
                      Update(context.get(), plain, iv.data() + kGcmIvSize) && FinishGcm(context.get()) &&
                      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, tag.data()) > 0;
    if (!done) return std::nullopt;
    return blob;
}

std::optional<std::string> AesGcmEncrypt(ByteView plain) {
    const auto defaults = GetDefaultKey();
    return defaults ? AesGcmEncrypt(plain, defaults->key) : std::nullopt;
}

std::optional<std::string> AesGcmDecrypt(ByteView blob, const CipherKey& key) {
    // Also keeps the subtraction below from wrapping.
    if (blob.size() <= kAesGcmOverhead) return std::nullopt;
    std::string plain(blob.size() - kAesGcmOverhead, '\0');
    uint8_t tag[kGcmTagSize];
    // Copied because OpenSSL's control call takes a pointer to non-const data.
    std::ranges::copy(blob.last(kGcmTagSize), tag);

    const auto context = BorrowContext<EVP_aes_256_gcm>();
    const bool done = Start(context.get(), Direction::Decrypt, key.data(), blob.data()) &&
                      Update(context.get(), blob.subspan(kGcmIvSize, plain.size()), AsMutableBytes(plain).data()) &&
                      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, tag) > 0 &&
                      FinishGcm(context.get());
    // Update has written plaintext before the tag was checked, so a failure must not hand it out.
    if (!done) return std::nullopt;
    return plain;
}

std::optional<std::string> AesGcmDecrypt(ByteView blob) {
    const auto defaults = GetDefaultKey();
    return defaults ? AesGcmDecrypt(blob, defaults->key) : std::nullopt;
}

std::optional<std::string> AesGcmDecryptWithKey(ByteView blob, std::string_view keyText) {
    return keyText.empty() ? AesGcmDecrypt(blob) : AesGcmDecrypt(blob, MakeCipherKey(keyText));
}

bool AesXtsEncrypt(ByteView in, MutableByteView out, ByteView key, const CipherTweak& tweak) {
    return RunXts(Direction::Encrypt, in, out, key, tweak);
}

bool AesXtsDecrypt(ByteView in, MutableByteView out, ByteView key, const CipherTweak& tweak) {
    return RunXts(Direction::Decrypt, in, out, key, tweak);
}

bool AesXtsEncrypt(ByteView in, MutableByteView out) {
    const auto defaults = GetDefaultKey();
    // The default key has 32 bytes, which selects AES-128 here, although GCM uses the same bytes
    // for AES-256.
    return defaults && AesXtsEncrypt(in, out, defaults->key, defaults->tweak);
}

bool AesXtsDecrypt(ByteView in, MutableByteView out) {
    const auto defaults = GetDefaultKey();
    return defaults && AesXtsDecrypt(in, out, defaults->key, defaults->tweak);
}
