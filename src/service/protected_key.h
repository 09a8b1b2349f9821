// Private-key files in the maker's protected form.
//
//     -----BEGIN HALVORINE PRIVATE KEY-----hhhh      hhhh: four characters that no reader uses
//     llll<payload in Base64>                        llll: the payload's length in decimal
//     -----End HALVORINE PRIVATE KEY-----
//
// The payload is the u32 size of the content and the content as a zlib stream, whose first RSA block is transformed
// with the maker's private key. The content is six unused bytes, four digits of length and the PEM text.
// Since the public key opens it, the form only keeps a key from casual eyes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/maker_identity.h"

// The PEM text of a key file: a plain file as it is, a protected one decoded, and empty when that is damaged.
// Nothing when the file cannot be read.
std::optional<std::string> LoadProtectedKeyFile(const std::string& path, const SRsaPublicKey& key = MakerPublicKey());

// The same for a file's content.
std::string ReadProtectedKeyText(std::string_view content, const SRsaPublicKey& key);

struct SProtectedKey {
    std::string fileContent;
    SRsaPublicKey opener;  // the public half of the key with which it was made
};

// Protects `keyPem` with the maker's private key, which must be RSA with 2048 bits and the exponent 65537.
std::optional<SProtectedKey> MakeProtectedKey(std::string_view keyPem, std::string_view makerPrivateKeyPem);
