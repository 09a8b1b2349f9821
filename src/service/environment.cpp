#include "service/environment.h"

#include "foundation/product.h"
#include "foundation/win32.h"

#include <shlobj.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "foundation/accounts.h"
#include "foundation/default_key.h"
#include "foundation/error_code.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/handles.h"
#include "foundation/identifiers.h"
#include "foundation/immortal.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "service/settings.h"

namespace {

constexpr char kConfigFileName[] = "ZTConfiguration.ini";

// What cannot be derived from the module folder alone.
struct ServiceEnvironment {
    std::string moduleFolder;
    std::string serviceUserSid;
    std::string instanceId;
    std::string logFolder;
    std::string cacheFolder;
    std::string uploadFolder;
    std::string perUserConfigFile;  // empty unless the run began in a per-user work mode
    std::string serviceLogFile;
    std::string workerLogFile;
    std::string secondWorkerExePath;
    std::string workerArgumentText;
};

struct GuardedEnvironment {
    std::mutex mutex;
    ServiceEnvironment fields;
};

using Field = std::string ServiceEnvironment::*;

GuardedEnvironment& Environment() {
    static Immortal<GuardedEnvironment> environment;
    return *environment;
}

std::string Get(Field field) {
    const std::lock_guard lock(Environment().mutex);
    return Environment().fields.*field;
}

void Set(Field field, std::string value) {
    const std::lock_guard lock(Environment().mutex);
    Environment().fields.*field = std::move(value);
}

void Publish(ServiceEnvironment fields) {
    const std::lock_guard lock(Environment().mutex);
    Environment().fields = std::move(fields);
}

std::atomic<WorkMode> g_workMode = WorkMode::SystemService;
std::atomic<bool> g_stopping = false;

// Set while the service stops, for the waits that must end then.
const Event& StoppingSignal() {
    static Immortal<Event> signal(Event::Kind::ManualReset);
    return *signal;
}

constexpr LogProvider kLogProvider = {
    .levelMask = GetLogLevel,
    .filePath = GetLogFilePath,
    .workMode = [] { return ToInt(GetWorkMode()); },
    .workModeSetting = [] { return ToInt(ReadWorkModeSetting()); },
};

bool IsPerUser(WorkMode mode) {
    return mode == WorkMode::PerUser || mode == WorkMode::PerUserService;
}

std::string InHome(std::string_view name) {
    const std::string home = GetModuleFolder();
    return home.empty() ? home : home + std::string(name);
}

// Creates the file when it is missing.
bool CanAppendTo(const std::string& path) {
    return static_cast<bool>(CreateFileUtf8(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS));
}

// For what the service and the processes that it starts as other users both write to.
bool CreateSharedFolder(const std::string& folder) {
    CreateFolderPath(folder);
    return GrantEveryoneFullAccess(folder);
}

// Two files that the library never reads; it makes them so that programs of any account can.
void CreateSharedFiles(const std::string& home) {
    const std::string productData = GetSpecialFolderPath(CSIDL_COMMON_APPDATA) + "\\Corvantis\\";
    CreateFolderPath(productData);

    const std::string& folder = GetWorkMode() == WorkMode::SharedData ? productData : home;
    for (const char* name : {"user_config.ini", "port.lock"}) {
        CanAppendTo(folder + name);
        GrantEveryoneFullAccess(folder + name);
    }
}

ServiceEnvironment ComposePaths(const std::string& home) {
    ServiceEnvironment paths{
        .moduleFolder = home,
        .serviceUserSid = GetProcessUserSidString(::GetCurrentProcessId()),
        .instanceId = NewUuidString(),
        .secondWorkerExePath = GetThisModulePath(),
        .workerArgumentText = GetWorkerArgumentText(),
    };
    const bool perUser = IsPerUser(GetWorkMode());
    const std::string userFolder = perUser ? paths.serviceUserSid + '\\' : "";
    paths.logFolder = home + "log\\" + userFolder;
    paths.cacheFolder = home + "cache\\" + userFolder;
    paths.uploadFolder = home + "upload\\" + userFolder;
    if (perUser) paths.perUserConfigFile = paths.logFolder + kConfigFileName;
    return paths;
}

void CreateWorkFolders() {
    CreateFolderPath(GetStorageFolder());
    CreateFolderPath(InHome("temp\\"));
    CreateSharedFolder(GetCacheFolder());
    CreateSharedFolder(GetUploadFolder());
    CreateSharedFolder(InHome("dump\\"));
    GrantEveryoneFullAccess(GetProxyFolderPath());
    CreateSharedFiles(GetModuleFolder());
}

void ChooseLogFiles() {
    const std::string logFolder = Get(&ServiceEnvironment::logFolder);
    std::string workerLogFolder = logFolder;
    if (!CreateSharedFolder(logFolder)) {
        workerLogFolder = GetCompanyDataFolder();
        CreateFolderPath(workerLogFolder);
    }
    Set(&ServiceEnvironment::serviceLogFile, ChooseLogFilePath(logFolder, "qxs.log"));
    Set(&ServiceEnvironment::workerLogFile, ChooseLogFilePath(workerLogFolder, "qxss.log"));
}

void LogVersion() {
    const WorkMode mode = GetWorkMode();
    LogDebug("Version info:%s, %s---%s, \r\n\t\tis64:%d, isScanning=%d, workMode=%d, isKVTActiveX=%d\r\n", "Corvantis",
             "Scanning and imaging for web pages", kFileVersionText, sizeof(void*) == sizeof(uint64_t),
             IsWorkerProcess(), ToInt(mode), mode == WorkMode::PlugIn);
}

}  // namespace

void InitServiceEnvironment() {
    if (GetModuleFolder().empty()) InitServiceEnvironmentIn(GetThisModuleFolder());
}

void InitServiceEnvironmentIn(std::string_view homeFolder) {
    Publish(ComposePaths(std::string(TrimTrailingChar(homeFolder, '\\')) + '\\'));
    CreateWorkFolders();
    ChooseLogFiles();
    SetLogProvider(&kLogProvider);
    SetDefaultKeyFile(InHome("corvantis.key"));
    // Whoever makes the key decides who may read it, and that should be the service and not one of its workers.
    if (!IsWorkerProcess()) GetDefaultKey();
    LoadStartupSettings();
    LogVersion();
}

void ResetServiceEnvironment() {
    SetLogProvider(nullptr);
    SetDefaultKeyFile({});
    Publish({});
    SetWorkMode(WorkMode::SystemService);
    SetServiceStopping(false);
    LoadStartupSettings();
}

std::string GetModuleFolder() {
    return Get(&ServiceEnvironment::moduleFolder);
}

std::string GetCacheFolder() {
    return Get(&ServiceEnvironment::cacheFolder);
}

std::string GetUploadFolder() {
    return Get(&ServiceEnvironment::uploadFolder);
}

std::string GetStorageFolder() {
    return InHome("storage\\");
}

std::string GetCertFolder() {
    return InHome("cert\\");
}

std::string GetPdfTempFolder() {
    return InHome("temp\\pdf\\");
}

std::string GetDefaultOcrFolder() {
    return InHome("ocr\\");
}

std::string GetProxyFolderPath() {
    return InHome("proxy");
}

std::string GetOcrManifestPath() {
    return InHome("movra-11.0.0.1028.dat");
}

std::string GetAuthorizationStorePath() {
    return InHome("corvantis.exception");
}

std::string GetConfigFilePath() {
    return InHome(kConfigFileName);
}

std::string GetServiceFilePath() {
    return InHome("service.ini");
}

std::string GetLogFilePath() {
    return Get(IsWorkerProcess() ? &ServiceEnvironment::workerLogFile : &ServiceEnvironment::serviceLogFile);
}

std::string GetWorkModeConfigFilePath() {
    // A per-user mode that was set after the initialisation has no file of its own.
    std::string perUser = IsPerUser(GetWorkMode()) ? Get(&ServiceEnvironment::perUserConfigFile) : "";
    return perUser.empty() ? GetConfigFilePath() : perUser;
}

std::string GetServiceUserSid() {
    return Get(&ServiceEnvironment::serviceUserSid);
}

std::string GetInstanceId() {
    return Get(&ServiceEnvironment::instanceId);
}

void EnsurePdfTempFolder() {
    const std::string folder = GetPdfTempFolder();
    if (!IsExistingFolder(folder)) CreateSharedFolder(folder);
}

std::string ChooseLogFilePath(const std::string& folder, const std::string& name) {
    const size_t dot = name.rfind('.');
    if (CanAppendTo(folder + name) || dot == std::string::npos) return folder + name;
    return folder + name.substr(0, dot) + '(' + std::to_string(std::rand()) + ')' + name.substr(dot);
}

WorkMode GetWorkMode() {
    return g_workMode;
}

void SetWorkMode(WorkMode mode) {
    g_workMode = mode;
}

bool IsServiceStopping() {
    return g_stopping;
}

void SetServiceStopping(bool stopping) {
    g_stopping = stopping;
    stopping ? StoppingSignal().Set() : StoppingSignal().Reset();
}

HANDLE ServiceStoppingEvent() {
    return StoppingSignal().get();
}

std::string GetWorkerArgumentText() {
    return Get(&ServiceEnvironment::workerArgumentText);
}

void SetWorkerArgumentText(std::string text) {
    Set(&ServiceEnvironment::workerArgumentText, std::move(text));
}

std::string GetSecondWorkerExePath() {
    return Get(&ServiceEnvironment::secondWorkerExePath);
}

void SetSecondWorkerExePath(std::string path) {
    Set(&ServiceEnvironment::secondWorkerExePath, std::move(path));
}
