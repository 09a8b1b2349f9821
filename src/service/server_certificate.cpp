#include "service/server_certificate.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <ctime>

#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"
#include "service/environment.h"
#include "service/pem.h"
#include "service/protected_key.h"
#include "service/settings.h"

namespace {

constexpr char kKeyMismatch[] = "Private SSL key does not match cert.";

struct CertPaths {
    std::string cert;
    std::string key;
};

std::optional<CertPaths> FindCertFiles(const std::string& host) {
    const SCertFileNames names = GetCertFileNamesForHost(host);
    const CertPaths paths{GetCertFolder() + names.certName, GetCertFolder() + names.keyName};
    if (names.certName.empty()) {
        LogDebug("Get empty cert name, host: %s", host.c_str());
    } else if (names.keyName.empty()) {
        LogDebug("Get empty cert key name, host: %s", host.c_str());
    } else if (!IsExistingFile(paths.cert)) {
        Log(LogLevel::Error, "Cannot find cert: %s.", paths.cert.c_str());
    } else if (!IsExistingFile(paths.key)) {
        Log(LogLevel::Error, "Cannot find cert key: %s.", paths.key.c_str());
    } else {
        return paths;
    }
    return std::nullopt;
}

bool LoadsIntoServerContext(const CertPaths& paths) {
    const UniqueResource<SSL_CTX*, ::SSL_CTX_free> context(::SSL_CTX_new(::TLS_server_method()));
    if (!context) {
        Log(LogLevel::Error, "Failed to create ssl method. errno: %lu.\n", ::ERR_get_error());
        return false;
    }
    const auto failure = LoadCertAndKey(*context.get(), paths.cert, paths.key);
    if (failure) Log(LogLevel::Error, "%s", failure->c_str());
    return !failure;
}

std::string DescribeRefusedKey() {
    const unsigned long error = ::ERR_get_error();
    // OpenSSL compares a key of the certificate's algorithm as soon as it is installed.
    if (::ERR_GET_LIB(error) == ERR_LIB_X509 && ::ERR_GET_REASON(error) == X509_R_KEY_VALUES_MISMATCH) {
        return kKeyMismatch;
    }
    char reason[1024] = {};
    ::ERR_error_string_n(error, reason, sizeof reason);
    return FormatString("ssl problem using key %lu: %s.", error, reason);
}

}  // namespace

std::string PrepareServerCertificate(std::string_view host) {
    const ScopeExit leaveNoErrorsQueued([] { ::ERR_clear_error(); });

    const auto paths = FindCertFiles(host.empty() ? GetDefaultLocalHostName() : std::string(host));
    if (!paths || !LoadsIntoServerContext(*paths)) return {};

    const auto date = GetCertExpiryDate(paths->cert);
    if (!date) Log(LogLevel::Error, "Get Cert Expired Date Failed.");
    return date.value_or("");
}

std::optional<std::string> LoadCertAndKey(SSL_CTX& context, const std::string& certPath, const std::string& keyPath) {
    // A chain that does not load shows below, as a key that matches no certificate.
    ::SSL_CTX_use_certificate_chain_file(&context, certPath.c_str());
    ::ERR_clear_error();

    const auto keyText = LoadProtectedKeyFile(keyPath);
    if (!keyText) return "Private SSL key is invalid.";
    if (::SSL_CTX_use_PrivateKey(&context, ReadPemPrivateKey(*keyText).get()) != 1) return DescribeRefusedKey();
    if (::SSL_CTX_check_private_key(&context) != 1) return kKeyMismatch;
    return std::nullopt;
}

std::optional<std::string> GetCertExpiryDate(const std::string& certPath) {
    constexpr int kFirstYear = 1900;

    const std::string pem = ReadWholeFile(certPath).value_or("");
    if (pem.empty()) {
        LogDebug("Read cert file: %s failed!", certPath.c_str());
        return std::nullopt;
    }
    const UniqueX509 certificate = ReadPemCertificate(pem);
    if (!certificate) {
        LogDebug("PEM_read_bio_X509 failed:%s!", certPath.c_str());
        return std::nullopt;
    }
    std::tm expiry{};
    if (::ASN1_TIME_to_tm(::X509_get0_notAfter(certificate.get()), &expiry) != 1) return std::nullopt;
    return FormatString("%04d-%02d-%02d", kFirstYear + expiry.tm_year, expiry.tm_mon + 1, expiry.tm_mday);
}
