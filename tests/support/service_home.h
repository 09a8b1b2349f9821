// An initialised service environment in a new temporary home, for the length of a scope:
//
//     ServiceHome home({{"EnableFileAccess", "FALSE"}, {"LogLevel", "14"}});
//
// A process has one environment, so one home lives at a time. Afterwards the environment is uninitialised again.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/bitness.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "service/environment.h"
#include "service/ini_file.h"
#include "service/settings.h"
#include "service/token_policy_writer.h"
#include "support/temp_folder.h"

// The scan worker and the TWAIN manager of the suite's bitness, where a home holds them.
inline constexpr const char* kScanWorkerFile = kIs32BitProcess ? "ZARUZ2.exe" : "ZARUZ2x64.exe";
inline constexpr const char* kTwainManagerFile = kIs32BitProcess ? "twain_32\\TWAINDSM.DLL" : "TWAINDSMx64.DLL";

class ServiceHome {
public:
    using Setting = std::pair<std::string_view, std::string_view>;

    explicit ServiceHome(std::initializer_list<Setting> settings = {}, WorkMode mode = WorkMode::SystemService) {
        std::string file = "[ZT]\r\n";
        for (const auto& [key, value] : settings) {
            file += std::string(key) + '=' + std::string(value) + "\r\n";
        }
        Write(kConfigFile, file);
        SetWorkMode(mode);
        Restart();
    }

    ~ServiceHome() {
        FlushLog();
        ResetServiceEnvironment();
    }

    // Of a file in the home; of the home itself, with a trailing backslash, for no name.
    std::string Path(std::string_view name = {}) const { return m_folder.Path() + '\\' + std::string(name); }

    // Writes a file in the home and gives its path.
    std::string Write(std::string_view name, std::string_view content) const { return m_folder.Write(name, content); }

    // Copies a built program or module, by its path below build/bin, to the same place in the home.
    void Install(std::string_view name) const { Write(name, ReadTestFile(JoinPath(GetThisModuleFolder(), name))); }

    // Edits an ASCII setting. Those that are read at start-up need a Restart.
    void Set(std::string_view key, std::string_view value, std::string_view section = "ZT") const {
        WriteIniValue({Path(kConfigFile), section, key}, std::wstring(value.begin(), value.end()));
    }

    // Puts tokens in force, and restarts.
    void SetTokenPolicy(const STokenPolicyOptions& options) const {
        SaveTokenPolicySetting(MakeTokenPolicySetting(options));
        Restart();
    }

    // What a new process would see in this home.
    void Restart() const { InitServiceEnvironmentIn(Path()); }

    // Everything that has been logged so far, which is nothing unless "LogLevel" is set.
    std::string ReadLog() const {
        FlushLog();
        return ReadTestFile(GetLogFilePath());
    }

private:
    static constexpr std::string_view kConfigFile = "ZTConfiguration.ini";

    TempFolder m_folder;
};
