// Prints what the service layer makes of files that other tools have made:
//
//     service-probe signer ROOT.der SERIAL MODULE...    "accepted" or "refused" for each, while the root is trusted
//     service-probe key MODULUS FILE                    the PEM text of a key file
//     service-probe login HOME PASSWORD                 the policy's state, and the administrator's token if any

#include "foundation/win32.h"

#include <wincrypt.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "foundation/files.h"
#include "foundation/scope_exit.h"
#include "foundation/text_encoding.h"
#include "service/access_token.h"
#include "service/environment.h"
#include "service/module_signer.h"
#include "service/protected_key.h"
#include "service/token_policy.h"
#include "service/token_store.h"

namespace {

bool CheckSigners(const std::string& rootPath, const std::string& serial, std::span<const std::string> modules) {
    const GlobalBlock root = ReadFileToGlobal(rootPath);
    const HCERTSTORE roots = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    const ScopeExit closeRoots([&] { ::CertCloseStore(roots, 0); });
    PCCERT_CONTEXT trusted = nullptr;
    if (!roots || !::CertAddEncodedCertificateToStore(roots, X509_ASN_ENCODING, root.data(), root.size(),
                                                      CERT_STORE_ADD_ALWAYS, &trusted)) {
        return false;
    }
    const ScopeExit distrust([&] { ::CertDeleteCertificateFromStore(trusted); });
    ::CertControlStore(roots, 0, CERT_STORE_CTRL_COMMIT, nullptr);

    for (const std::string& module : modules) {
        std::puts(CheckModuleSigner(module, {serial}) ? "accepted" : "refused");
    }
    return true;
}

bool PrintKey(const std::string& modulus, const std::string& path) {
    const auto key = LoadProtectedKeyFile(path, {.modulus = modulus});
    if (key) std::fputs(key->c_str(), stdout);
    return key.has_value();
}

bool LogIn(const std::string& home, const std::string& password) {
    constexpr int32_t kDurationSeconds = 3600;

    InitServiceEnvironmentIn(home);
    const STokenPolicy policy = GetTokenPolicy();
    std::printf("%s %s\n", policy.tokenPolicy.c_str(), policy.IsLocked() ? "locked" : "unlocked");
    const STokenClaims claims = CreateSysadminToken(kDurationSeconds, password);
    std::puts(claims.ValidateBaseClaims() ? CreateAccessToken(claims).c_str() : "refused");
    return true;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        words.push_back(WStringToUtf8(argv[i]));
    }
    if (words.size() < 3) return EXIT_FAILURE;

    const bool done = (words[0] == "signer" && CheckSigners(words[1], words[2], std::span(words).subspan(3))) ||
                      (words[0] == "key" && PrintKey(words[1], words[2])) ||
                      (words[0] == "login" && LogIn(words[1], words[2]));
    return done ? EXIT_SUCCESS : EXIT_FAILURE;
}
