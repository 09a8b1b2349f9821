#include "service/token_store.h"

#include <json/value.h>

#include <algorithm>

#include "foundation/cipher.h"
#include "foundation/clock.h"
#include "foundation/compression.h"
#include "foundation/constants.h"
#include "foundation/files.h"
#include "foundation/identifiers.h"
#include "foundation/immortal.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/read_write_lock.h"
#include "foundation/string_utils.h"
#include "service/access_token.h"
#include "service/environment.h"
#include "service/token_policy.h"
#include "service/token_request.h"

namespace {

constexpr int kCompressionLevel = 3;

// Keeps a file from being written or deleted while it is read.
CReadWriteLock& TokenFileLock() {
    static Immortal<CReadWriteLock> lock;
    return *lock;
}

// Spreads the files over the sub-folders "a" to "z", by the 64-bit FNV-1a hash.
char GetTokenFileLetter(std::string_view jti) {
    constexpr uint64_t kOffsetBasis = 0xCBF29CE484222325;
    constexpr uint64_t kPrime = 0x100000001B3;
    constexpr uint64_t kLetterCount = 26;

    uint64_t hash = kOffsetBasis;
    for (const uint8_t byte : AsBytes(jti)) {
        hash = (hash ^ byte) * kPrime;
    }
    return static_cast<char>('a' + hash % kLetterCount);
}

bool SaveTokenFile(const std::string& jti, const std::string& claimsText, const STokenPolicy& policy) {
    if (!policy.IsUnlocked()) {
        LogDebug("Invalid policy state");
        return false;
    }
    const GlobalBlock frame = CZSTDWrapper::Compress(AsBytes(claimsText), kCompressionLevel);
    if (!frame) {
        LogDebug("CZSTDWrapper::Compress failed: %d", ToInt(CZSTDWrapper::kFailed));
        return false;
    }
    const auto blob = AesGcmEncrypt(frame, MakeCipherKey(policy.signingKey));
    if (!blob) return false;

    const std::string path = GetTokenFilePath(jti);
    const WriteLock lock(TokenFileLock());
    const ErrorCode result = WriteBufferToFile(path, AsBytes(*blob));
    if (result != ErrorCode::Success) {
        LogDebug("Failed to SaveFile token %s, %d, %lu", path.c_str(), ToInt(result), ::GetLastError());
    }
    return result == ErrorCode::Success;
}

GlobalBlock ReadTokenBlob(std::string_view jti) {
    const ReadLock lock(TokenFileLock());
    GlobalBlock blob = ReadFileToGlobal(GetTokenFilePath(jti));
    if (!blob) LogDebug("Failed to read token file %d", ToInt(LastSystemErrorCode()));
    return blob;
}

// The claims' text; empty on failure.
std::string LoadTokenFile(std::string_view jti) {
    const STokenPolicy policy = GetTokenPolicy();
    if (!policy.IsUnlocked()) {
        LogDebug("Invalid config state");
        return {};
    }
    const GlobalBlock blob = ReadTokenBlob(jti);
    if (!blob) return {};

    const std::string frame = AesGcmDecrypt(blob, MakeCipherKey(policy.signingKey)).value_or("");
    const auto size = CZSTDWrapper::GetContentSize(AsBytes(frame));
    if (!size) {
        LogDebug("failed to get compressed token size");
        return {};
    }
    const GlobalBlock text = CZSTDWrapper::Decompress(AsBytes(frame), *size);
    if (!text) LogDebug("failed to uncompress token %d", ToInt(CZSTDWrapper::kFailed));
    return std::string(AsText(text));
}

// The file holds the claims as they are given; those returned also have the default rights.
STokenClaims IssueToken(const Json::Value& claims, const STokenPolicy& policy) {
    const std::string text = SerializeJson(claims);
    const STokenClaims issued = ParseTokenClaims(text);
    return issued.ValidateBaseClaims() && SaveTokenFile(issued.GetUid(), text, policy) ? issued : STokenClaims();
}

bool MayGrantRole(const STokenClaims& creator, const std::string& role) {
    return creator.IsSysadmin() || (creator.IsAdmin() && role == kRoleUser);
}

}  // namespace

STokenClaims CreateSysadminToken(int32_t durationSeconds, std::string_view password) {
    const STokenPolicy policy = CheckSysadminPassword(password);
    if (!policy.IsUnlocked()) {
        LogDebug("password is invalid");
        return {};
    }
    const int64_t now = UnixTimeSeconds();
    Json::Value claims;
    claims["ver"] = kTokenClaimsVersion;
    claims["username"] = "built-in sysadmin";
    claims["userid"] = "sysadmin";
    claims["issuer"] = claims["userid"];
    claims["uid"] = NewUuidString();
    claims["iat"] = now;
    claims["expiresIn"] = now + durationSeconds;
    claims["role"] = kRoleSysAdmin;
    return IssueToken(claims, policy);
}

SUserTokenResult CreateUserToken(const STokenClaims& creator, const Json::Value& request) {
    std::optional<Json::Value> claims = BuildClaimsFromRequest(request);
    if (!claims) return {};
    if (!MayGrantRole(creator, (*claims)["role"].asString())) return {.denied = true};

    (*claims)["issuer"] = creator.GetUserId();
    return {.claims = IssueToken(*claims, GetTokenPolicy())};
}

STokenClaims ResolveAccessToken(std::string_view token) {
    const std::string jti = GetTokenJti(token);
    if (jti.empty()) {
        LogDebug("missing jti filed or jtif field is invalid type");
        return {};
    }
    return LoadClaimsByJti(jti);
}

bool IsTokenRevoked(const STokenClaims& claims) {
    const ReadLock lock(TokenFileLock());
    return !IsExistingFile(GetTokenFilePath(claims.GetUid()));
}

STokenClaims LoadClaimsByJti(std::string_view jti) {
    return ParseTokenClaims(LoadTokenFile(jti));
}

bool DeleteTokenFile(std::string_view jti) {
    const WriteLock lock(TokenFileLock());
    return DeleteFileUtf8(GetTokenFilePath(jti));
}

std::string GetTokenFilePath(std::string_view jti) {
    const auto isHarmless = [](char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-'; };
    if (jti.empty() || !std::ranges::all_of(jti, isHarmless)) return {};
    return GetModuleFolder() + ".token\\" + GetTokenFileLetter(jti) + '\\' + std::string(jti);
}
