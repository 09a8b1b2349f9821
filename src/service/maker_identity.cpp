#include "service/maker_identity.h"

#include "foundation/string_utils.h"
#include "maker_settings.h"

std::vector<std::string> MakerCertificateSerials() {
    return SplitString(kMakerCertificateSerials, ',');
}

SRsaPublicKey MakerPublicKey() {
    return {.modulus = kMakerKeyModulus};
}

std::string_view MakerOcrManifestDigest() {
    return kOcrManifestDigest;
}
