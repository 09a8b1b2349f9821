// The claims of an access token: who holds it, until when, and with which rights.
#pragma once

#include <json/forwards.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// An immutable JSON object, cheap to copy. A member that is missing or of the wrong kind reads as empty, 0 or false.
class STokenClaims {
public:
    // Empty claims, which are not valid.
    STokenClaims() = default;
    explicit STokenClaims(Json::Value claims);

    // Whether the members that every token has are present and of their kind.
    bool ValidateBaseClaims() const;
    bool IsExpired() const;

    // The time of expiry in seconds since 1970, despite its name; 0 for never.
    int64_t GetExpiresIn() const;
    std::string GetUid() const;
    std::string GetUserId() const;
    bool IsSysadmin() const;
    bool IsAdmin() const;
    bool CanListScanners() const { return HasRight("scannerManagement", "allowListScanners"); }
    bool CanLaunchApp() const { return HasRight("imageCaptureAppManagement", "allowLaunchApp"); }
    bool CanCreateDocuments() const { return HasRight("documentManagement", "allowCreateDocuments"); }

    const Json::Value& ToJson() const;
    std::string ToString() const;

private:
    bool HasRight(const char* group, const char* right) const;

    std::shared_ptr<const Json::Value> m_claims;
};

// Valid claims get the default of every right that they do not name. A text that is no JSON object gives empty claims.
STokenClaims ParseTokenClaims(std::string_view text);
