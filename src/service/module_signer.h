// Tells the maker's add-on modules from any others, before they are loaded.
#pragma once

#include <string>
#include <vector>

#include "service/maker_identity.h"

// True when the file has an embedded Authenticode signature that Windows trusts, made with a certificate of the
// maker's name and one of the serial numbers. Revocation is not checked, as the machine may have no network.
bool CheckModuleSigner(const std::string& path, const std::vector<std::string>& serials = MakerCertificateSerials());
