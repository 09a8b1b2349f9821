#include "service/settings.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "foundation/error_code.h"
#include "foundation/log.h"
#include "foundation/number_range.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "foundation/win32.h"
#include "service/ini_file.h"

namespace {

constexpr std::string_view kSection = "ZT";
constexpr size_t kMaxValueLength = 519;
constexpr uint32_t kFirstVerboseLogLevel = 14;
constexpr uint32_t kRemoteFileAccessBits = 0x300;
constexpr uint32_t kDriverTypeWith64BitWorker = 5;

SIniKey ConfigKey(std::string_view name) {
    return {GetConfigFilePath(), kSection, name};
}

SIniKey WorkModeKey(std::string_view name) {
    return {GetWorkModeConfigFilePath(), kSection, name};
}

SIniKey ServiceKey(std::string_view name) {
    return {GetServiceFilePath(), kSection, name};
}

std::string ReadIniString(const SIniKey& key, std::string_view fallback = {}) {
    const std::wstring value = ReadIniValue(key).value_or(std::wstring()).substr(0, kMaxValueLength);
    return value.empty() ? std::string(fallback) : WStringToUtf8(value);
}

// A whole decimal number, as ParseDecimalText reads it, that fits 32 bits. A value that is anything else keeps the
// default, and the log says so: "thirty" seconds are not 0, and "12abc" is not 12.
std::optional<int32_t> ReadNumber(const SIniKey& key) {
    const std::string text = ReadIniString(key);
    if (text.empty()) return std::nullopt;
    const std::optional<int64_t> number = ParseDecimalText<int64_t>(text);
    if (number && *number >= INT32_MIN && *number <= INT32_MAX) return static_cast<int32_t>(*number);
    Log(LogLevel::Error, "The setting %s=%s is no number, and keeps its default.", std::string(key.name).c_str(),
        text.c_str());
    return std::nullopt;
}

int32_t ReadNumber(const SIniKey& key, int32_t fallback) {
    return ReadNumber(key).value_or(fallback);
}

// Whole seconds, given in milliseconds; 0, and any number below it, for ever.
uint32_t ReadTimeoutMs(const SIniKey& key, int32_t fallbackSeconds) {
    const int32_t seconds = ReadNumber(key, fallbackSeconds);
    return seconds > 0 ? static_cast<uint32_t>(std::min<int64_t>(seconds * int64_t{1000}, UINT32_MAX)) : 0;
}

bool ReadConfigBool(std::string_view name, bool fallback) {
    const std::string value = ReadIniString(ConfigKey(name));
    return value.empty() ? fallback : StringEquals(value, "TRUE", Case::Insensitive);
}

// The file is in the ANSI code page. Values that are compared with or handed back to a peer keep their bytes, whatever
// encoding those are in.
std::optional<std::string> ReadBytes(const SIniKey& key) {
    const auto value = ReadIniValue(key);
    if (!value) return std::nullopt;
    return Utf8ToAnsiString(WStringToUtf8(*value));
}

bool WriteBytes(const SIniKey& key, std::string_view value) {
    return WriteIniValue(key, Utf8ToWString(AnsiToUtf8String(value)));
}

void WriteConfigString(const SIniKey& key, std::string_view value) {
    if (WriteBytes(key, value)) return;
    const DWORD error = ::GetLastError();
    LogDebug("Set configuration to init file failed. Key = %s, Value = %s. (%lu)", std::string(key.name).c_str(),
             std::string(value).c_str(), error);
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A switch that keeps, for the whole run, the value that it had at start-up.
class StartupSwitch {
public:
    enum class Effect { Allows, Restricts };

    constexpr StartupSwitch(std::string_view name, bool fallback, Effect effect)
        : m_name(name), m_fallback(fallback), m_effect(effect), m_on(fallback) {}

    // A file that another program holds just then must not lift a restriction for the whole run.
    void Load() {
        const bool readable = ReadIniValue(ConfigKey(m_name)).has_value();
        m_on = readable ? ReadConfigBool(m_name, m_fallback) : m_effect == Effect::Restricts;
    }

    bool IsOn() const { return m_on; }

private:
    const std::string_view m_name;
    const bool m_fallback;
    const Effect m_effect;
    std::atomic<bool> m_on;
};

constinit StartupSwitch g_scannerAccess("EnableScannerAccess", true, StartupSwitch::Effect::Allows);
constinit StartupSwitch g_fileAccess("EnableFileAccess", true, StartupSwitch::Effect::Allows);
constinit StartupSwitch g_webcamAccess("EnableWebcamAccess", true, StartupSwitch::Effect::Allows);
constinit StartupSwitch g_scannerAccessAuth("EnableScannerAccessAuth", false, StartupSwitch::Effect::Restricts);
constinit StartupSwitch g_fileAccessAuth("EnableFileAccessAuth", false, StartupSwitch::Effect::Restricts);
constinit StartupSwitch g_webcamAccessAuth("EnableWebcamAccessAuth", false, StartupSwitch::Effect::Restricts);
constinit StartupSwitch g_corsAll("EnableCORSAll", false, StartupSwitch::Effect::Allows);

bool HasCertificateDomainSuffix(std::string_view host) {
    const std::string suffixes =
        ReadIniString(ConfigKey("CertificateDomainSuffixes"), ".corvantis.localhost,.halvorine.localhost");
    for (const std::string& suffix : SplitString(suffixes, ',')) {
        if (ContainsText(host, TrimBlanks(suffix))) return true;
    }
    return false;
}

}  // namespace

void LoadStartupSettings() {
    SetVerboseLoggingFlag(GetLogLevel() >= kFirstVerboseLogLevel);
    for (StartupSwitch* access : {&g_scannerAccess, &g_fileAccess, &g_webcamAccess, &g_scannerAccessAuth,
                                  &g_fileAccessAuth, &g_webcamAccessAuth, &g_corsAll}) {
        access->Load();
    }
    SaveWebSetupSetting(IsWebSetupEnabled());
}

bool IsScannerAccessEnabled() {
    return g_scannerAccess.IsOn();
}

bool IsFileAccessEnabled() {
    return g_fileAccess.IsOn();
}

bool IsWebcamAccessEnabled() {
    return g_webcamAccess.IsOn();
}

bool IsScannerAccessAuthEnabled() {
    return g_scannerAccessAuth.IsOn();
}

bool IsFileAccessAuthEnabled() {
    return g_fileAccessAuth.IsOn();
}

bool IsWebcamAccessAuthEnabled() {
    return g_webcamAccessAuth.IsOn();
}

bool IsCorsAllEnabled() {
    return g_corsAll.IsOn();
}

uint32_t GetLogLevel() {
    return static_cast<uint32_t>(ReadNumber(WorkModeKey("LogLevel"), 1));
}

void SaveLogLevel(uint32_t level) {
    WriteConfigString(WorkModeKey("LogLevel"), std::to_string(level));
    SetVerboseLoggingFlag(level >= kFirstVerboseLogLevel);
}

void RefreshVerboseLoggingFlag() {
    const uint32_t level = GetLogLevel();
    if (level >= kFirstVerboseLogLevel || level <= ToInt(LogLevel::Null)) {
        SetVerboseLoggingFlag(level >= kFirstVerboseLogLevel);
    }
}

WorkMode ReadWorkModeSetting() {
    return static_cast<WorkMode>(ReadNumber(ConfigKey("WorkMode"), 0));
}

int32_t GetMaxConcurrentOcrTasks() {
    return ReadNumber(ConfigKey("MaxConcurrentOCRTasks"), 1);
}

uint32_t GetSourceListTimeoutMs() {
    return ReadTimeoutMs(ConfigKey("SourceListTimeout"), 30);
}

uint32_t GetWorkerSilenceTimeoutMs() {
    constexpr int32_t kDefaultSeconds = 30;
    return ReadTimeoutMs(ConfigKey("WorkerSilenceTimeout"), kDefaultSeconds);
}

uint32_t GetImageMemorySettingMiB() {
    return static_cast<uint32_t>(std::max(0, ReadNumber(ConfigKey("ImageMemoryMB"), 0)));
}

int64_t GetDiskReserveBytes() {
    constexpr int32_t kDefaultMiB = 4096;
    return int64_t{std::max(0, ReadNumber(ConfigKey("DiskReserveMB"), kDefaultMiB))} << 20;
}

std::string GetOcrPath() {
    return ReadIniString(ConfigKey("OCRPath"), GetDefaultOcrFolder());
}

std::string GetWebviewAppPath() {
    return GetModuleFolder() + "app\\" + ReadIniString(ConfigKey("WebviewApp"), "ZIDorarir.exe");
}

std::string GetWorkerExeName(uint32_t driverType) {
    const std::string name = "scan" + std::to_string(driverType);
    return ReadIniString(ConfigKey(name), driverType == kDriverTypeWith64BitWorker ? "ZARUZ2x64.exe" : "ZARUZ2.exe");
}

bool IsServiceFeatureEnabled(uint32_t mask) {
    return ReadConfigBool("EnablemDNSService", false) &&
           (static_cast<uint32_t>(ReadNumber(ConfigKey("Service_am"), 0)) & mask) == mask;
}

bool IsRemoteFileAccessAllowed() {
    return IsServiceFeatureEnabled(kRemoteFileAccessBits);
}

bool IsOnlySignedModulesAllowed() {
    return ReadConfigBool("OnlyLoadHalvorineSignedModule", true);
}

bool IsAllowAccessLocalFileDirectly() {
    return ReadConfigBool("AllowAccessLocalFileDirectly", false);
}

std::string GetConfigAllowOrigin() {
    return std::string(TrimCharBothEnds(ReadIniString(ConfigKey("Access-Control-Allow-Origin")), ' '));
}

bool IsWebSetupEnabled() {
    return ReadConfigBool("EnableWebSetup", false);
}

void SaveWebSetupSetting(bool on) {
    // Every worker comes here as it starts; it must not rewrite the file under the service's eyes for nothing.
    const SIniKey key = ConfigKey("EnableWebSetup");
    const std::string_view value = on ? "TRUE" : "FALSE";
    if (ReadIniString(key) != value) WriteConfigString(key, value);
}

std::optional<std::string> ReadApiKeySetting() {
    return ReadBytes(ConfigKey("KVT-API-KEY"));
}

std::optional<std::string> ReadTokenPolicySetting() {
    return ReadBytes(ConfigKey("Auth"));
}

bool SaveTokenPolicySetting(std::string_view text) {
    return WriteBytes(ConfigKey("Auth"), text);
}

std::optional<SLatestSource> LoadLatestSource() {
    const std::optional<int32_t> type = ReadNumber(WorkModeKey("LatestSourceType"));
    if (!type) return std::nullopt;
    return SLatestSource{
        .type = static_cast<uint32_t>(*type),
        .name = ReadBytes(WorkModeKey("LatestSourceName")).value_or("").substr(0, kMaxValueLength),
        .id = ReadBytes(WorkModeKey("LatestSourceId")).value_or("").substr(0, kMaxValueLength),
    };
}

void SaveLatestSource(uint32_t type, std::string_view name, std::string_view id) {
    if (HasLineBreak(name) || HasLineBreak(id)) return;
    // Each scan comes here, nearly always with the same source.
    if (LoadLatestSource() == SLatestSource{type, std::string(name), std::string(id)}) return;

    WriteConfigString(WorkModeKey("LatestSourceType"), std::to_string(type));
    WriteConfigString(WorkModeKey("LatestSourceName"), name);
    WriteConfigString(WorkModeKey("LatestSourceId"), id);
}

std::string GetDefaultLocalHostName() {
    return ReadIniString(ConfigKey("DefaultLocalHostName"), "127.0.0.1");
}

SCertFileNames GetCertFileNamesForHost(std::string_view host) {
    const std::string file = GetConfigFilePath();
    SCertFileNames names{ReadIniString({file, host, "cert_name"}), ReadIniString({file, host, "key_name"})};
    if (!names.certName.empty() || !names.keyName.empty()) return names;

    if (StringEquals(host, GetDefaultLocalHostName(), Case::Insensitive)) {
        return {"server.pem.tesk", "server_key.pem.tesk"};
    }
    if (HasCertificateDomainSuffix(host)) return {"server.pem.tesmb", "server_key.pem.tesmb"};
    return {};
}

ServiceMode GetServiceMode() {
    const bool user = StringEquals(ReadIniString(ServiceKey("ServiceMode"), "system"), "user", Case::Insensitive);
    return user ? ServiceMode::User : ServiceMode::System;
}

std::string GetServiceVersion() {
    return ReadIniString(ServiceKey("ServiceVersion"), "19.4");
}

std::string GetCoreMajorVersion() {
    return ReadIniString(ServiceKey("CoreMajorVersion"), "19");
}

std::string GetCoreVersion() {
    const std::string name = "CoreVersion_" + GetCoreMajorVersion();
    std::string version = ReadIniString(ServiceKey(name));
    ReplaceAll(version, ".", ",");
    return version;
}
