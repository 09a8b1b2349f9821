#include "service/pem.h"

#include <openssl/pem.h>

namespace {

using UniqueBio = UniqueResource<BIO*, ::BIO_free>;

UniqueBio OpenText(std::string_view text) {
    return UniqueBio(::BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// Without it, OpenSSL would wait for the pass phrase at a console that a service does not have.
int RefusePassPhrase(char*, int, int, void*) {
    return -1;
}

}  // namespace

UniqueKey ReadPemPrivateKey(std::string_view pem) {
    const UniqueBio source = OpenText(pem);
    return UniqueKey(source ? ::PEM_read_bio_PrivateKey(source.get(), nullptr, RefusePassPhrase, nullptr) : nullptr);
}

UniqueKey ReadPemPublicKey(std::string_view pem) {
    const UniqueBio source = OpenText(pem);
    return UniqueKey(source ? ::PEM_read_bio_PUBKEY(source.get(), nullptr, RefusePassPhrase, nullptr) : nullptr);
}

UniqueX509 ReadPemCertificate(std::string_view pem) {
    const UniqueBio source = OpenText(pem);
    return UniqueX509(source ? ::PEM_read_bio_X509(source.get(), nullptr, RefusePassPhrase, nullptr) : nullptr);
}
