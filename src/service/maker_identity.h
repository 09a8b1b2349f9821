// The public facts by which the maker's files are recognised. They are build settings (see docs/settings.md); a build
// without them opens no protected key file and accepts no module as the maker's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kMakerSignerName = "Halvorine Corporation";

// The serial numbers of the maker's code-signing certificates: 32 hexadecimal digits each, most significant first.
std::vector<std::string> MakerCertificateSerials();

// Both numbers are Base64 of their bytes, most significant first.
struct SRsaPublicKey {
    std::string modulus;
    std::string exponent = "AQAB";
};

// The key that opens protected key files.
SRsaPublicKey MakerPublicKey();

// The SHA-512 of the one OCR manifest that needs no signature, in lower-case hexadecimal.
std::string_view MakerOcrManifestDigest();
