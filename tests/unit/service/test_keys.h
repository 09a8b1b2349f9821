// Keys and certificates, made anew by each test.
#pragma once

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <string>

#include "service/pem.h"

inline UniqueKey NewRsaKey(size_t bits = 2048) {
    return UniqueKey(EVP_RSA_gen(bits));
}

inline UniqueKey NewEllipticKey() {
    // For "EC" the variable argument is the name of the curve.
    return UniqueKey(::EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

template <class Writer>
std::string WrittenText(Writer write) {
    const UniqueResource<BIO*, ::BIO_free> sink(::BIO_new(::BIO_s_mem()));
    write(sink.get());
    char* text = nullptr;
    // The text still belongs to the BIO and has no terminating null, so it is copied by its length
    // before the sink is freed.
    const long length = BIO_get_mem_data(sink.get(), &text);
    return std::string(text, length);
}

inline std::string ToPem(const UniqueKey& key, std::string passPhrase = {}) {
    // Without a cipher the key is written unencrypted. With one and no callback, OpenSSL takes the
    // last argument as a null-terminated pass phrase.
    const EVP_CIPHER* cipher = passPhrase.empty() ? nullptr : ::EVP_aes_128_cbc();
    return WrittenText([&](BIO* sink) {
        ::PEM_write_bio_PrivateKey(sink, key.get(), cipher, nullptr, 0, nullptr, passPhrase.data());
    });
}

// `notAfter` is an ASN.1 time such as "301231235959Z".
inline std::string SelfSignedCertificate(const UniqueKey& key, const char* notAfter) {
    // Signing comes last because the signature covers the dates and the public key set before it.
    const UniqueX509 certificate(::X509_new());
    ::ASN1_TIME_set_string(::X509_getm_notBefore(certificate.get()), "200101000000Z");
    ::ASN1_TIME_set_string(::X509_getm_notAfter(certificate.get()), notAfter);
    ::X509_set_pubkey(certificate.get(), key.get());
    ::X509_sign(certificate.get(), key.get(), ::EVP_sha256());
    return WrittenText([&](BIO* sink) { ::PEM_write_bio_X509(sink, certificate.get()); });
}
