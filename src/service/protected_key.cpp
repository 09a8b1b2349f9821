#include "service/protected_key.h"

#include <openssl/core_names.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#include "foundation/base64.h"
#include "foundation/compression.h"
#include "foundation/files.h"
#include "foundation/string_utils.h"
#include "service/big_integer.h"
#include "service/pem.h"

namespace {

constexpr std::string_view kBeginMarker = "-----BEGIN HALVORINE PRIVATE KEY-----";
constexpr std::string_view kEndMarker = "-----End HALVORINE PRIVATE KEY-----";
constexpr std::string_view kLineBreakCharacters = "\r\n";

constexpr size_t kHeadLength = 64;  // the begin marker lies within it
constexpr size_t kNumberLength = 4;
constexpr size_t kLargestNumber = 9999;
constexpr size_t kMinBlockLength = 16;
constexpr int kLengthTolerance = 4;
constexpr size_t kUnusedContentBytes = 6;
constexpr uint32_t kMaxContentSize = 1024 * 1024;
constexpr size_t kRsaBlockSize = 256;
constexpr size_t kLineLength = 64;

int ReadNumber(std::string_view text) {
    return std::atoi(std::string(text.substr(0, kNumberLength)).c_str());
}

// The payload's length and text; empty when the markers do not enclose them.
std::string_view FindBlock(std::string_view content, size_t beginMarker) {
    const size_t afterHeader = beginMarker + kBeginMarker.size() + kNumberLength;
    const size_t first = content.find_first_not_of(kLineBreakCharacters, afterHeader);
    const size_t endMarker = content.find(kEndMarker);
    if (endMarker == std::string_view::npos || first >= endMarker) return {};

    const std::string_view block = content.substr(first, endMarker - first);
    return block.substr(0, block.find_last_not_of(kLineBreakCharacters) + 1);
}

// Empty when the block is not as long as it says.
std::string DecodePayload(std::string_view block) {
    if (block.size() < kMinBlockLength) return {};
    const int length = ReadNumber(block);
    std::string payload = Base64DecodeToString(block.substr(kNumberLength));
    if (length < 0 || std::abs(length - std::ssize(payload)) > kLengthTolerance) return {};
    payload.resize(static_cast<size_t>(length));
    return payload;
}

std::string DecodeProtectedKeyBlock(ByteView payload, const SRsaPublicKey& key) {
    const auto contentSize = ValueAt<uint32_t>(payload);
    if (!contentSize || *contentSize > kMaxContentSize) return {};

    const std::string exponent = Base64DecodeToString(key.exponent);
    const std::string modulus = Base64DecodeToString(key.modulus);
    const auto stream = RsaPublicDecrypt(AsBytes(exponent), AsBytes(modulus), payload.subspan(sizeof *contentSize));
    if (!stream) return {};

    const GlobalBlock content = CZlibWrapper::Uncompress(*stream, *contentSize);
    if (content.size() < kUnusedContentBytes + kNumberLength) return {};
    const std::string_view field = AsText(content).substr(kUnusedContentBytes);
    return std::string(field.substr(kNumberLength, static_cast<size_t>(std::max(ReadNumber(field), 0))));
}

// Empty on failure.
std::string Deflate(std::string_view content) {
    uLongf size = ::compressBound(static_cast<uLong>(content.size()));
    std::string stream(size, '\0');
    const int status =
        ::compress(AsMutableBytes(stream).data(), &size, AsBytes(content).data(), static_cast<uLong>(content.size()));
    return status == Z_OK ? stream.substr(0, size) : "";
}

// The inverse of RsaPublicDecrypt; empty on failure. The first block is always below the modulus, since a zlib stream
// starts with 0x78.
std::string RsaPrivateEncrypt(std::string stream, EVP_PKEY* key) {
    if (stream.size() < kRsaBlockSize) stream.insert(0, kRsaBlockSize - stream.size(), '\0');

    const UniqueResource<EVP_PKEY_CTX*, ::EVP_PKEY_CTX_free> operation(::EVP_PKEY_CTX_new(key, nullptr));
    std::string block(kRsaBlockSize, '\0');
    size_t size = block.size();
    const bool done = operation && ::EVP_PKEY_sign_init(operation.get()) > 0 &&
                      ::EVP_PKEY_CTX_set_rsa_padding(operation.get(), RSA_NO_PADDING) > 0 &&
                      ::EVP_PKEY_sign(operation.get(), AsMutableBytes(block).data(), &size, AsBytes(stream).data(),
                                      kRsaBlockSize) > 0;
    return done ? stream.replace(0, kRsaBlockSize, block) : "";
}

std::string FormatNumber(size_t number) {
    return FormatString("%04zu", number);
}

std::string FormatFile(std::string_view payload) {
    const std::string block = FormatNumber(payload.size()) + Base64EncodeString(payload);
    std::string text = std::string(kBeginMarker) + FormatNumber(kBeginMarker.size() + kNumberLength) + "\r\n";
    for (size_t start = 0; start < block.size(); start += kLineLength) {
        text += block.substr(start, kLineLength) + "\r\n";
    }
    return text + std::string(kEndMarker) + "\r\n";
}

// Base64 of one of the key's numbers; empty when it has no such number.
std::string GetKeyNumber(const EVP_PKEY* key, const char* name) {
    UniqueResource<BIGNUM*, ::BN_free> number;
    if (!key || ::EVP_PKEY_get_bn_param(key, name, number.put()) != 1) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(number.get())));
    ::BN_bn2bin(number.get(), bytes.data());
    return Base64Encode(bytes);
}

}  // namespace

std::optional<std::string> LoadProtectedKeyFile(const std::string& path, const SRsaPublicKey& key) {
    const auto content = ReadWholeFile(path);
    if (!content) return std::nullopt;
    return ReadProtectedKeyText(*content, key);
}

std::string ReadProtectedKeyText(std::string_view content, const SRsaPublicKey& key) {
    const size_t beginMarker = content.substr(0, kHeadLength).find(kBeginMarker);
    if (beginMarker == std::string_view::npos) return std::string(content);
    return DecodeProtectedKeyBlock(AsBytes(DecodePayload(FindBlock(content, beginMarker))), key);
}

std::optional<SProtectedKey> MakeProtectedKey(std::string_view keyPem, std::string_view makerPrivateKeyPem) {
    const UniqueKey maker = ReadPemPrivateKey(makerPrivateKeyPem);
    const SRsaPublicKey opener{.modulus = GetKeyNumber(maker.get(), OSSL_PKEY_PARAM_RSA_N)};
    if (opener.modulus.empty() || keyPem.size() > kLargestNumber) return std::nullopt;

    const std::string content =
        std::string(kUnusedContentBytes, '\0') + FormatNumber(keyPem.size()) + std::string(keyPem);
    const auto contentSize = static_cast<uint32_t>(content.size());
    const std::string stream = RsaPrivateEncrypt(Deflate(content), maker.get());
    const std::string text = FormatFile(std::string(AsText(BytesOf(contentSize))) + stream);

    // Reading it back catches every way in which the steps above can fail, a maker's key of another shape included.
    if (keyPem.empty() || ReadProtectedKeyText(text, opener) != keyPem) return std::nullopt;
    return SProtectedKey{text, opener};
}
