// The folders, files and process-wide state of one run of the library.
//
// Everything is rooted in the home: the folder that holds the library's module. `InitServiceEnvironment` runs before
// any request; until then every path is empty. Paths are UTF-8 and folders end with a backslash unless said
// otherwise. The getters may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/win32.h"

// How the host runs the library. The setting may hold any other number, which only shows in the log.
enum class WorkMode : int32_t {
    SystemService = 0,  // processes for a client are started as the user of the client's session
    PerUser = 3,        // log, cache and upload folders and some settings are kept for each user
    PlugIn = 4,
    PerUserService = 5,  // folders and settings as for PerUser
    SharedData = 7,      // "user_config.ini" and "port.lock" live in the machine's application data
};

// Composes the paths under the work mode in force, creates the work folders, starts the log and reads the start-up
// settings. A step that fails leaves its path as composed. Only the first call does anything.
void InitServiceEnvironment();

// For tools and tests, while no request is running: start afresh in the home at a full path, and return to the state
// before any initialisation.
void InitServiceEnvironmentIn(std::string_view homeFolder);
void ResetServiceEnvironment();

std::string GetModuleFolder();
std::string GetCacheFolder();
std::string GetUploadFolder();
std::string GetStorageFolder();
std::string GetCertFolder();
std::string GetPdfTempFolder();
std::string GetDefaultOcrFolder();
std::string GetProxyFolderPath();  // no trailing backslash
std::string GetOcrManifestPath();
std::string GetAuthorizationStorePath();
std::string GetConfigFilePath();
std::string GetServiceFilePath();
std::string GetLogFilePath();  // of this process's role: service or worker

// The file for "LogLevel" and the latest source: the user's own in the per-user work modes, else the main one.
std::string GetWorkModeConfigFilePath();

std::string GetServiceUserSid();

// A UUID that is new for each initialisation.
std::string GetInstanceId();

// Creates the PDF temp folder when it is missing, and opens it to everyone.
void EnsurePdfTempFolder();

// `folder + name`, or a numbered name such as "qxs(41).log" when that file cannot be appended to.
std::string ChooseLogFilePath(const std::string& folder, const std::string& name);

WorkMode GetWorkMode();
void SetWorkMode(WorkMode mode);

bool IsServiceStopping();
void SetServiceStopping(bool stopping);
// A manual-reset event that is set while the service stops, for waits that must end then. Never to be closed.
HANDLE ServiceStoppingEvent();

// The last argument of every worker command line.
std::string GetWorkerArgumentText();
void SetWorkerArgumentText(std::string text);

// The executable of the file worker; the module's own path until the host names one.
std::string GetSecondWorkerExePath();
void SetSecondWorkerExePath(std::string path);
