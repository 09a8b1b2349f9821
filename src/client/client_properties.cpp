// The stored properties that need more than the line which they have in the header.
#include "client/twain_client.h"
#include "foundation/json_members.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "service/settings.h"

namespace {

constexpr size_t kMaxPdfInfoText = 254;
constexpr int32_t kLowestJpegQuality = 1;
constexpr int32_t kBestJpegQuality = 100;

// The two levels that pages know, and the masks that stand for them in the configuration.
constexpr int16_t kLevelOff = 0;
constexpr int16_t kLevelOn = 1;
constexpr uint32_t kMaskOff = ToInt(LogLevel::Null);
constexpr uint32_t kMaskOn = ToInt(LogLevel::Error) | ToInt(LogLevel::Info) | ToInt(LogLevel::Debug);

uint32_t MaskOfLevel(int16_t level) {
    if (level <= kLevelOff) return kMaskOff;
    return level == kLevelOn ? kMaskOn : level;
}

uint16_t LevelOfMask(uint32_t mask) {
    if (mask == kMaskOff) return kLevelOff;
    return mask == kMaskOn ? kLevelOn : static_cast<uint16_t>(mask);
}

// At most so many bytes, and no character in half.
std::string_view CutUtf8(std::string_view text, size_t size) {
    constexpr uint8_t kKindMask = 0xC0;
    constexpr uint8_t kContinuation = 0x80;
    while (size > 0 && size < text.size() && (text[size] & kKindMask) == kContinuation) {
        --size;
    }
    return text.substr(0, size);
}

Json::Value EncryptOptions(const std::string& password) {
    constexpr int kEveryPermission = -1;
    Json::Value options;
    options["enabled"] = true;
    options["userPassword"] = password;
    options["ownerPassword"] = password;
    options["userPermissionFlags"] = kEveryPermission;
    return options;
}

// A text that is not JSON stays as it is, for the PDF module to judge.
std::string NormalizePdfSettings(std::string json) {
    if (TrimBlanks(json) == "null") return "{}";
    std::optional<Json::Value> root = ParseJsonString(json, JsonErrors::Quiet);
    if (!root) return json;

    const std::string password = JsonText(*root, "password");
    if (!password.empty()) (*root)["encryptOptions"] = EncryptOptions(password);
    return SerializeJson(*root);
}

}  // namespace

// ---- The session ----

std::string CTwainClient::ReadAnsi(std::span<const char> member) {
    ClearError();
    const std::scoped_lock lock(m_stateLock);
    return AnsiToUtf8String(FixedText(member));
}

void CTwainClient::SetIdentityText(std::span<char> member, std::string_view text) {
    ClearError();
    const std::scoped_lock lock(m_stateLock);
    if (!IsSourceManagerOpen()) CopyToFixedText(member, text);
}

void CTwainClient::SetAnsiIdentityText(std::span<char> member, std::string_view text) {
    SetIdentityText(member, Utf8ToAnsiString(text));
}

std::string CTwainClient::GetVersionInfo() {
    return std::string(FixedText(Read(m_AppIdentity.Version).Info));
}

uint16_t CTwainClient::GetLogLevel() {
    ClearError();
    return LevelOfMask(::GetLogLevel());
}

void CTwainClient::SetLogLevel(int16_t level) {
    ClearError();
    SaveLogLevel(MaskOfLevel(level));
    Base::SetLogLevel(level);
}

// ---- The last transfer ----

std::optional<SExtImageInfo> CTwainClient::FindMagneticData() {
    SExtImageInfo info = GetExtImageInfo();
    SetErrorCode(info.magData.empty() ? ErrorCode::SequenceError : ErrorCode::Success);
    if (info.magData.empty()) return std::nullopt;
    return info;
}

std::optional<std::string> CTwainClient::GetMagData() {
    const auto info = FindMagneticData();
    if (!info) return std::nullopt;
    return std::string(FixedText(info->magData));
}

std::optional<uint16_t> CTwainClient::GetMagType() {
    const auto info = FindMagneticData();
    if (!info) return std::nullopt;
    return info->magType;
}

// ---- Loading and saving ----

bool CTwainClient::SetJPEGQuality(int32_t quality) {
    if (quality < kLowestJpegQuality || quality > kBestJpegQuality) return Fail(ErrorCode::ValueOutOfRange);
    ChangeSettings([quality](SOperatorSettings& settings) {
        settings.jpegQuality = settings.pdfJpegQuality = static_cast<uint16_t>(quality);
    });
    return Succeed();
}

void CTwainClient::WritePdfInfo(std::string SPdfInfo::*field, std::string_view text) {
    ClearError();
    ChangeSettings([&](SOperatorSettings& settings) { settings.pdfInfo.*field = CutUtf8(text, kMaxPdfInfoText); });
}

bool CTwainClient::SetPDFSettings(std::string json) {
    return Base::SetPDFSettings(NormalizePdfSettings(std::move(json)));
}
