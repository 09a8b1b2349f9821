// Keys and certificates from PEM text, as owned OpenSSL objects. A failure gives an empty owner.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string_view>

#include "foundation/handles.h"

using UniqueKey = UniqueResource<EVP_PKEY*, ::EVP_PKEY_free>;
using UniqueX509 = UniqueResource<X509*, ::X509_free>;

// A key that needs a pass phrase fails; nobody is asked for one.
UniqueKey ReadPemPrivateKey(std::string_view pem);

UniqueKey ReadPemPublicKey(std::string_view pem);

// The first certificate of the text.
UniqueX509 ReadPemCertificate(std::string_view pem);
