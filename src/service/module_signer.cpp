#include "service/module_signer.h"

#include "foundation/win32.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <algorithm>
#include <span>

#include "foundation/handles.h"
#include "foundation/paths.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"

namespace {

constexpr DWORD kEncodings = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr DWORD kSerialBytes = 16;

void CloseCertificateStore(HCERTSTORE store) {
    ::CertCloseStore(store, 0);
}

using UniqueCertificateStore = UniqueResource<HCERTSTORE, CloseCertificateStore>;
using UniqueCertificate = UniqueResource<PCCERT_CONTEXT, ::CertFreeCertificateContext>;
using UniqueCryptMessage = UniqueResource<HCRYPTMSG, ::CryptMsgClose>;
using UniqueSignerInfo = UniqueLocal<CMSG_SIGNER_INFO*>;

// Windows has refused such a chain already. Wine accepts one whose root is unknown, which anybody can make.
bool EndsInTrustedRoot(HANDLE verification) {
    CRYPT_PROVIDER_DATA* const provider = ::WTHelperProvDataFromStateData(verification);
    const CRYPT_PROVIDER_SGNR* const signer =
        provider ? ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    constexpr DWORD kNoTrustedRoot = CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT;
    return signer && signer->pChainContext && (signer->pChainContext->TrustStatus.dwErrorStatus & kNoTrustedRoot) == 0;
}

bool IsSignatureTrusted(const std::wstring& path) {
    WINTRUST_FILE_INFO file{.cbStruct = sizeof file, .pcwszFilePath = path.c_str()};
    WINTRUST_DATA request{};
    request.cbStruct = sizeof request;
    request.dwUIChoice = WTD_UI_NONE;
    request.fdwRevocationChecks = WTD_REVOKE_NONE;
    request.dwUnionChoice = WTD_CHOICE_FILE;
    request.pFile = &file;

    const auto run = [&](DWORD stateAction) {
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        request.dwStateAction = stateAction;
        return ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &request);
    };
    const ScopeExit closeState([&] { run(WTD_STATEACTION_CLOSE); });
    return run(WTD_STATEACTION_VERIFY) == ERROR_SUCCESS && EndsInTrustedRoot(request.hWVTStateData);
}

UniqueSignerInfo ReadFirstSigner(HCRYPTMSG message) {
    DWORD size = 0;
    if (!::CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size)) return {};
    UniqueSignerInfo signer(static_cast<CMSG_SIGNER_INFO*>(::LocalAlloc(LPTR, size)));
    if (!signer || !::CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, signer.get(), &size)) return {};
    return signer;
}

UniqueCertificate FindCertificate(HCERTSTORE store, const CMSG_SIGNER_INFO& signer) {
    const CERT_INFO wanted{.SerialNumber = signer.SerialNumber, .Issuer = signer.Issuer};
    return UniqueCertificate(
        ::CertFindCertificateInStore(store, kEncodings, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr));
}

std::string GetSubjectName(PCCERT_CONTEXT certificate) {
    std::wstring name(::CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0), L'\0');
    const DWORD sizeWithTerminator = ::CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr,
                                                          name.data(), static_cast<DWORD>(name.size()));
    name.resize(sizeWithTerminator > 0 ? sizeWithTerminator - 1 : 0);
    return WStringToUtf8(name);
}

bool IsMakerSignerCertificate(PCCERT_CONTEXT certificate, const std::vector<std::string>& serials) {
    const CRYPT_INTEGER_BLOB& number = certificate->pCertInfo->SerialNumber;
    if (number.cbData != kSerialBytes) return false;

    // Windows keeps a serial number least significant byte first.
    const std::span stored(number.pbData, number.cbData);
    const std::string serial = BytesToHex(std::vector<uint8_t>(stored.rbegin(), stored.rend()));
    const auto isThisSerial = [&](const std::string& listed) { return ToLowerCopy(listed) == serial; };
    return std::ranges::any_of(serials, isThisSerial) &&
           StringEquals(GetSubjectName(certificate), kMakerSignerName, Case::Insensitive);
}

// The first value of the first attribute with that identifier, decoded as `structure`; empty when there is none.
template <class Decoded>
UniqueLocal<Decoded*> DecodeAttribute(const CRYPT_ATTRIBUTES& attributes, const char* identifier,
                                      const char* structure) {
    const std::span all(attributes.rgAttr, attributes.cAttr);
    const auto found = std::ranges::find(all, std::string_view(identifier), &CRYPT_ATTRIBUTE::pszObjId);
    if (found == all.end() || found->cValue == 0) return {};

    UniqueLocal<Decoded*> decoded;
    DWORD size = 0;
    if (!::CryptDecodeObjectEx(kEncodings, structure, found->rgValue[0].pbData, found->rgValue[0].cbData,
                               CRYPT_DECODE_ALLOC_FLAG, nullptr, decoded.put(), &size)) {
        return {};
    }
    return decoded;
}

// A signature need not be time-stamped, but a stamp must come with its certificate and its time.
bool IsTimeStampSound(HCERTSTORE store, const CMSG_SIGNER_INFO& signer) {
    const auto counterSigner =
        DecodeAttribute<CMSG_SIGNER_INFO>(signer.UnauthAttrs, szOID_RSA_counterSign, PKCS7_SIGNER_INFO);
    if (!counterSigner) return true;
    return FindCertificate(store, *counterSigner.get()) &&
           DecodeAttribute<FILETIME>(counterSigner->AuthAttrs, szOID_RSA_signingTime, szOID_RSA_signingTime);
}

}  // namespace

bool CheckModuleSigner(const std::string& path, const std::vector<std::string>& serials) {
    const std::wstring widePath = ToWidePath(path);
    if (widePath.empty() || !IsSignatureTrusted(widePath)) return false;

    UniqueCertificateStore store;
    UniqueCryptMessage message;
    if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, widePath.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                            CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, store.put(), message.put(),
                            nullptr)) {
        return false;
    }
    const UniqueSignerInfo signer = ReadFirstSigner(message.get());
    if (!signer) return false;

    const UniqueCertificate certificate = FindCertificate(store.get(), *signer.get());
    return certificate && IsMakerSignerCertificate(certificate.get(), serials) &&
           IsTimeStampSound(store.get(), *signer.get());
}
