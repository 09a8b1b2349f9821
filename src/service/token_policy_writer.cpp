#include "service/token_policy_writer.h"

#include <json/value.h>

#include "foundation/base64.h"
#include "foundation/cipher.h"
#include "foundation/compression.h"
#include "foundation/constants.h"
#include "foundation/digest.h"
#include "foundation/json.h"

namespace {

constexpr int kCompressionLevel = 3;

Json::Value MakePolicyObject(const std::string& mode) {
    Json::Value object;
    object[kTokenPolicyModule] = mode;
    return object;
}

}  // namespace

std::string MakeTokenPolicySetting(const STokenPolicyOptions& options) {
    const std::string digest = Sha256Digest(options.password);
    CipherKey signingKey{};
    if (digest.empty() || !RandomBytes(signingKey)) return {};
    const auto encipheredKey = AesGcmEncrypt(signingKey, MakeCipherKey(digest));
    if (!encipheredKey) return {};

    Json::Value policy;
    if (!options.startsLocked) policy["hash"] = Base64EncodeString(digest);
    policy["signingKey"] = Base64EncodeString(*encipheredKey);
    policy["requireUnlock"] = options.requireUnlock;
    policy["global"] = MakePolicyObject(options.mode);
    if (!options.serverControlMode.empty()) {
        policy["modules"][0][kServerControlModule] = MakePolicyObject(options.serverControlMode);
    }
    return SealTokenPolicy(SerializeJson(policy));
}

std::string SealTokenPolicy(std::string_view json) {
    const GlobalBlock frame = CZSTDWrapper::Compress(AsBytes(json), kCompressionLevel);
    const auto blob = frame ? AesGcmEncrypt(frame) : std::nullopt;
    return blob ? Base64EncodeString(*blob) : "";
}
