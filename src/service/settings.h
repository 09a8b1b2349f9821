// One getter for each setting of "ZTConfiguration.ini" and "service.ini"; docs/settings.md lists them.
//
// A missing file, a missing key and an empty value all give the default. The access switches are read once, when the
// environment is initialised; every other getter sees an edit of the file on its next call. Any thread may call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/environment.h"

// Reads the access switches and sets the verbose-logging flag. Part of the environment's initialisation.
void LoadStartupSettings();

bool IsScannerAccessEnabled();
bool IsFileAccessEnabled();
bool IsWebcamAccessEnabled();
bool IsScannerAccessAuthEnabled();
bool IsFileAccessAuthEnabled();
bool IsWebcamAccessAuthEnabled();
bool IsCorsAllEnabled();

// The mask of the log levels that are written.
uint32_t GetLogLevel();
// Also turns the verbose-logging flag on or off.
void SaveLogLevel(uint32_t level);
// Makes that flag follow an edit of the setting.
void RefreshVerboseLoggingFlag();

WorkMode ReadWorkModeSetting();
int32_t GetMaxConcurrentOcrTasks();
// How long a listing of sources that nobody else bounded may take; 0 for ever.
uint32_t GetSourceListTimeoutMs();
// How long a worker may leave the service's heartbeats unanswered before it counts as stuck; 0 for ever.
uint32_t GetWorkerSilenceTimeoutMs();
// The bound on the image memory of renderings that the settings give, in MiB; 0 leaves the default.
uint32_t GetImageMemorySettingMiB();
// What the image cache and the documents leave free on their disk.
int64_t GetDiskReserveBytes();
std::string GetOcrPath();  // a configured path is given as it stands, with or without a trailing backslash
std::string GetWebviewAppPath();
std::string GetWorkerExeName(uint32_t driverType);

// True when the multicast-DNS service is on and "Service_am" has every bit of the mask.
bool IsServiceFeatureEnabled(uint32_t mask);
bool IsRemoteFileAccessAllowed();
bool IsOnlySignedModulesAllowed();
bool IsAllowAccessLocalFileDirectly();
std::string GetConfigAllowOrigin();

bool IsWebSetupEnabled();
void SaveWebSetupSetting(bool on);

// The two settings that hold secrets; never log them. Nothing, which must not pass for "none is set", when another
// program holds the file and the value is not known.
std::optional<std::string> ReadApiKeySetting();
std::optional<std::string> ReadTokenPolicySetting();
bool SaveTokenPolicySetting(std::string_view text);

struct SLatestSource {
    uint32_t type = 0;
    std::string name;
    std::string id;

    bool operator==(const SLatestSource&) const = default;
};

// Nothing when no source was ever saved.
std::optional<SLatestSource> LoadLatestSource();
// Saves nothing when the name or the id holds a line break, with which a page could add settings of its own.
void SaveLatestSource(uint32_t type, std::string_view name, std::string_view id = {});

struct SCertFileNames {
    std::string certName;
    std::string keyName;
};

std::string GetDefaultLocalHostName();
// Names within the cert folder: those of the host's own section, else a default pair, else none.
SCertFileNames GetCertFileNamesForHost(std::string_view host);

enum class ServiceMode : int32_t { System = 0, User = 1 };

ServiceMode GetServiceMode();
std::string GetServiceVersion();
std::string GetCoreMajorVersion();
std::string GetCoreVersion();  // with commas in place of dots
