#include "service/token_policy.h"

#include <json/value.h>

#include <mutex>
#include <optional>

#include "foundation/base64.h"
#include "foundation/cipher.h"
#include "foundation/compression.h"
#include "foundation/constants.h"
#include "foundation/digest.h"
#include "foundation/immortal.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "service/environment.h"
#include "service/settings.h"

namespace {

// The setting is Base64 of an enciphered zstd frame of JSON.
std::string Unseal(std::string_view setting) {
    const std::string frame = AesGcmDecrypt(AsBytes(Base64DecodeToString(setting))).value_or("");
    return CZSTDWrapper::DecompressToString(AsBytes(frame));
}

std::optional<std::string> DecipherSigningKey(const std::string& enciphered, const std::string& passwordDigest) {
    return AesGcmDecrypt(AsBytes(enciphered), MakeCipherKey(passwordDigest));
}

bool ParseSecrets(const Json::Value& root, STokenPolicy& policy) {
    policy.hash = Base64DecodeToString(root["hash"].asString());
    policy.signingKey = Base64DecodeToString(root["signingKey"].asString());
    if (policy.signingKey.empty()) {
        LogDebug("Signing key is empty");
        return false;
    }
    if (policy.hash.empty()) return true;

    const auto key = DecipherSigningKey(policy.signingKey, policy.hash);
    if (!key) {
        LogDebug("Failed to decrypt signing key, this should not happen");
        return false;
    }
    policy.signingKey = *key;
    return true;
}

std::string ParsePolicyObject(const Json::Value& object) {
    return object[kTokenPolicyModule].asString();
}

bool ParseGlobalPolicy(const Json::Value& root, STokenPolicy& policy) {
    if (!root["global"].isObject()) {
        LogDebug("%s", root.isMember("global") ? "Failed to parse global policy" : "global policy not found");
        return false;
    }
    policy.tokenPolicy = ParsePolicyObject(root["global"]);
    return true;
}

void ParseModulePolicy(const std::string& name, const Json::Value& object, STokenPolicy& policy) {
    if (!object.isObject()) {
        LogDebug("Policy for module %s is not an object", name.c_str());
    } else if (name != kServerControlModule) {
        LogDebug("Unknown module %s", name.c_str());
    } else {
        policy.modules[TokenModule::ServerControl] = ParsePolicyObject(object);
    }
}

// An entry that is not understood is passed over.
bool ParseModulePolicies(const Json::Value& root, STokenPolicy& policy) {
    if (!root.isMember("modules")) return true;
    const Json::Value& modules = root["modules"];
    if (!modules.isArray()) {
        LogDebug("Modules not an array");
        return false;
    }
    for (Json::ArrayIndex i = 0; i < modules.size(); ++i) {
        const Json::Value& entry = modules[i];
        if (!entry.isObject()) {
            LogDebug("Module %u is not an object", i);
            continue;
        }
        if (entry.empty()) LogDebug("Module %u has no members", i);
        for (const std::string& name : entry.getMemberNames()) {
            ParseModulePolicy(name, entry[name], policy);
        }
    }
    return true;
}

std::optional<STokenPolicy> ParsePolicy(const std::string& text) try {
    std::string errors;
    const std::optional<Json::Value> root = ParseJsonStrict(text, &errors);
    if (!root) {
        LogDebug("Failed to parse JSON: %s", errors.c_str());
        return std::nullopt;
    }
    STokenPolicy policy{.type = (*root)["type"].asString(), .requireUnlock = (*root)["requireUnlock"].asBool()};
    if (!ParseSecrets(*root, policy) || !ParseGlobalPolicy(*root, policy) || !ParseModulePolicies(*root, policy)) {
        return std::nullopt;
    }
    return policy;
} catch (const Json::Exception& memberOfWrongKind) {
    LogDebug("unhandled exception: %s", memberOfWrongKind.what());
    return std::nullopt;
}

// It has no signing key, so no password unlocks it.
STokenPolicy ClosedPolicy() {
    return {.tokenPolicy = "required"};
}

// The policy of the process, loaded once for each initialisation of the environment.
class CurrentPolicy {
public:
    STokenPolicy Get() {
        const std::lock_guard lock(m_mutex);
        return Loaded();
    }

    // Only the right digest deciphers the key.
    STokenPolicy TryToUnlock(const std::string& passwordDigest) {
        const std::lock_guard lock(m_mutex);
        STokenPolicy& policy = Loaded();
        const auto key = policy.IsLocked() ? DecipherSigningKey(policy.signingKey, passwordDigest) : std::nullopt;
        if (key) {
            policy.signingKey = *key;
            policy.hash = passwordDigest;
        }
        return policy;
    }

private:
    STokenPolicy& Loaded() {
        const std::string run = GetInstanceId();
        if (m_loadedInRun != run) {
            const std::optional<std::string> setting = ReadTokenPolicySetting();
            m_policy = setting ? LoadTokenPolicy(*setting) : ClosedPolicy();
            if (setting) m_loadedInRun = run;
        }
        return m_policy;
    }

    std::mutex m_mutex;
    std::string m_loadedInRun;
    STokenPolicy m_policy;
};

CurrentPolicy& Current() {
    static Immortal<CurrentPolicy> current;
    return *current;
}

}  // namespace

STokenPolicy GetTokenPolicy() {
    return Current().Get();
}

STokenPolicy LoadTokenPolicy(std::string_view setting) {
    if (setting.empty()) return {};
    return ParsePolicy(Unseal(setting)).value_or(ClosedPolicy());
}

STokenPolicy CheckSysadminPassword(std::string_view password) {
    const std::string digest = Sha256Digest(password);
    const STokenPolicy policy = Current().TryToUnlock(digest);
    if (policy.IsLocked() || ConstantTimeEquals(digest, policy.hash)) return policy;
    LogDebug("Password is incorrect");
    return {};
}
