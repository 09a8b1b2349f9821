/*
 * Checks how the text in ZTConfiguration.ini and service.ini turns into the answers of the
 * service's getters. Each test makes its own ServiceHome, puts settings into a file and then calls
 * the getters directly. Some settings are taken once at the start and need Restart before an edit
 * counts, while others follow the file on the next read. Several tests hold the file open with a
 * share mode of 0, so that nobody else can open it, and check which answer the getters then give.
 */
#include "service/settings.h"

#include <gmock/gmock.h>

#include "foundation/files.h"
#include "service/request_checks.h"
#include "service/token_policy.h"
#include "support/service_home.h"

namespace {

using testing::FieldsAre;
using testing::HasSubstr;

// Gives the file a fixed time long ago, which the cache relies on.
void Age(const std::string& path, DWORD version) {
    // The high half of a FILETIME counts steps of 2^32 times 100 ns, about 429 seconds, from 1601.
    // 30,200,000 of them make about 411 years, hence 2012, and each further version lies about
    // seven minutes later.
    constexpr DWORD kIn2012 = 30'200'000;
    const FILETIME time{.dwHighDateTime = kIn2012 + version};
    // The handle lives only for this expression. Its share mode of 0 would otherwise keep the
    // getters from opening the file.
    ASSERT_TRUE(::SetFileTime(CreateFileUtf8(path, GENERIC_WRITE, 0, OPEN_EXISTING).get(), nullptr, nullptr, &time));
}

TEST(Settings, ASwitchIsOnOnlyForTrueAndIsReadAtTheStart) {
    const ServiceHome home({{"EnableScannerAccess", "1"},
                            {"EnableFileAccess", ""},
                            {"EnableFileAccessAuth", "true"},
                            {"EnableCORSAll", "yes"},
                            {"EnableWebSetup", "true"}});
    // Written after the home has started, so the getter below still answers true; the FALSE counts
    // only after Restart.
    home.Set("EnableWebcamAccess", "FALSE");

    // "1" and "yes" leave a switch off, while "true" in small letters turns it on. The empty
    // EnableFileAccess counts as on.
    EXPECT_FALSE(IsScannerAccessEnabled());
    EXPECT_TRUE(IsFileAccessEnabled());
    EXPECT_TRUE(IsFileAccessAuthEnabled());
    EXPECT_FALSE(IsScannerAccessAuthEnabled());
    EXPECT_FALSE(IsCorsAllEnabled());
    EXPECT_TRUE(IsWebcamAccessEnabled());
    EXPECT_THAT(ReadTestFile(GetConfigFilePath()), HasSubstr("EnableWebSetup=TRUE"));

    home.Restart();
    EXPECT_FALSE(IsWebcamAccessEnabled());
}

TEST(Settings, EveryEditActsOnTheNextRead) {
    const ServiceHome home;
    const auto edit = [&](int tasks) {
        return home.Write("ZTConfiguration.ini", "[ZT]\r\nMaxConcurrentOCRTasks=" + std::to_string(tasks));
    };

    // Edits of one size, in quicker succession than file times advance.
    for (int round = 0; round < 200; ++round) {
        // A single digit keeps the file at one length, and neighbouring rounds always differ, even
        // 9 and 0, so an answer left over from the round before fails.
        edit(round % 10);
        ASSERT_EQ(GetMaxConcurrentOcrTasks(), round % 10);
    }
    for (int tasks : {7, 8}) {
        // Both files have the same size and a time long past, and only the seven minutes between
        // their times tell 7 from 8.
        Age(edit(tasks), tasks);
        EXPECT_EQ(GetMaxConcurrentOcrTasks(), tasks);
    }
    ASSERT_TRUE(DeleteFileUtf8(GetConfigFilePath()));
    EXPECT_EQ(GetMaxConcurrentOcrTasks(), 1);
}

TEST(Settings, AFileThatAnEditorHoldsKeepsItsLastValues) {
    const ServiceHome home({{"KVT-API-KEY", "old"}});
    // Read once before the file changes, so that there is a last value to keep.
    ASSERT_EQ(ReadApiKeySetting(), "old");

    Age(home.Write("ZTConfiguration.ini", "[ZT]\r\nKVT-API-KEY=new"), 0);
    UniqueHandle editor = CreateFileUtf8(GetConfigFilePath(), GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_EQ(ReadApiKeySetting(), "old");

    editor.reset();
    EXPECT_EQ(ReadApiKeySetting(), "new");
}

TEST(Settings, HoldingTheFileSwitchesNoProtectionOff) {
    const ServiceHome home({{"KVT-API-KEY", "key"}});
    home.SetTokenPolicy({.password = "secret", .mode = "optional"});

    // Reading access is enough here: the share mode of 0 alone shuts out other readers. An empty
    // key must then not pass as if no key were set.
    UniqueHandle intruder = CreateFileUtf8(GetConfigFilePath(), GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_FALSE(CheckApiKey(""));
    EXPECT_TRUE(GetTokenPolicy().IsLocked());

    intruder.reset();
    EXPECT_TRUE(CheckApiKey("key"));
    // The locked answer given while the file was held is not kept for the run; once the file can
    // be read, its policy counts.
    EXPECT_TRUE(GetTokenPolicy().IsUnlocked());
}

TEST(Settings, HoldingTheFileAtTheStartOpensNoGate) {
    const ServiceHome home;
    const TempFolder other;
    const UniqueHandle intruder = CreateFileUtf8(other.Write("ZTConfiguration.ini", "[ZT]\r\nEnableFileAccess=FALSE"),
                                                 GENERIC_READ, 0, OPEN_EXISTING);
    // Starts the service again in the other folder while the file there cannot be opened. File
    // access then stays off and its authorization on, unlike in the first test, where an empty
    // value turned file access on.
    InitServiceEnvironmentIn(other.Path());

    EXPECT_FALSE(IsFileAccessEnabled());
    EXPECT_TRUE(IsFileAccessAuthEnabled());
    EXPECT_FALSE(IsCorsAllEnabled());
}

TEST(Settings, OnlySecretsAreReadBeyond519Characters) {
    const std::string value(5000, 'x');
    const ServiceHome home({{"Access-Control-Allow-Origin", value}, {"Auth", value}, {"KVT-API-KEY", value}});

    // The origin is cut to its first 519 characters, while the policy and the key come back with
    // all 5000.
    EXPECT_EQ(GetConfigAllowOrigin(), value.substr(0, 519));
    EXPECT_EQ(ReadTokenPolicySetting(), value);
    EXPECT_EQ(ReadApiKeySetting(), value);
}

TEST(Settings, RemoteFileAccessNeedsTheServiceAndBothBits) {
    const ServiceHome home;
    // 768 is 512 + 256 and 1023 contains both bits, but 256 is only one of them.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"TRUE", "768", true}, {"TRUE", "1023", true},  {"TRUE", "256", false},
        {"TRUE", "", false},   {"FALSE", "768", false},
    };
    for (const auto& [service, mask, allowed] : cases) {
        home.Set("EnablemDNSService", service);
        home.Set("Service_am", mask);
        EXPECT_EQ(IsRemoteFileAccessAllowed(), allowed) << service << ' ' << mask;
    }
}

TEST(Settings, ANumberIsReadWholeOrKeepsItsDefaultAndIsLogged) {
    const ServiceHome home({{"LogLevel", "2"}});
    // Seconds become milliseconds: "12" gives 12,000. A negative number gives 0 without a log
    // line, text that is not wholly a number gives the default of 30,000 with one, and an empty
    // value gives the default silently.
    const std::tuple<const char*, uint32_t, bool> cases[] = {
        {"12", 12'000, false},    {" 12 ", 12'000, false},       {"0", 0, false},        {"-5", 0, false},
        {"thirty", 30'000, true}, {"12abc", 30'000, true},       {"0x10", 30'000, true}, {"1.5", 30'000, true},
        {"1e3", 30'000, true},    {"99999999999", 30'000, true}, {"", 30'000, false},
    };
    for (const auto& [text, milliseconds, logged] : cases) {
        const std::string before = home.ReadLog();
        home.Set("SourceListTimeout", text);
        EXPECT_EQ(GetSourceListTimeoutMs(), milliseconds) << text;
        // Cutting off the earlier length leaves only what this read added, so a line from a
        // previous case cannot count.
        const bool said = home.ReadLog().substr(before.size()).find("SourceListTimeout=") != std::string::npos;
        EXPECT_EQ(said, logged) << text;
    }

    // The leading digits are not used in the other settings either: "3 tasks" gives 1 rather than
    // 3, and "768abc" does not grant the two bits.
    home.Set("MaxConcurrentOCRTasks", "3 tasks");
    EXPECT_EQ(GetMaxConcurrentOcrTasks(), 1);
    home.Set("EnablemDNSService", "TRUE");
    home.Set("Service_am", "768abc");
    EXPECT_FALSE(IsRemoteFileAccessAllowed());
    home.Set("LatestSourceType", "64abc");
    EXPECT_FALSE(LoadLatestSource().has_value());
    home.Set("LatestSourceType", "64");
    EXPECT_EQ(LoadLatestSource().value_or(SLatestSource{}).type, 64u);
}

TEST(Settings, ComposedKeysAndTheServiceFile) {
    const ServiceHome home({{"scan2", "other.exe"}});
    // The number is part of the key, so 2 finds "scan2"; 3 and 5 have no key here and get names
    // that depend on the number.
    EXPECT_EQ(GetWorkerExeName(2), "other.exe");
    EXPECT_EQ(GetWorkerExeName(3), "ZARUZ2.exe");
    EXPECT_EQ(GetWorkerExeName(5), "ZARUZ2x64.exe");
    EXPECT_EQ(GetServiceMode(), ServiceMode::System);

    home.Write("service.ini", "[ZT]\r\nServiceMode=USER\r\nCoreVersion_19=19.4.0.410\r\n");
    EXPECT_EQ(GetServiceMode(), ServiceMode::User);
    EXPECT_EQ(GetCoreVersion(), "19,4,0,410");
}

TEST(Settings, TheLatestSourceComesBackAndCannotAddSettings) {
    const ServiceHome home;
    EXPECT_EQ(LoadLatestSource(), std::nullopt);

    SaveLatestSource(5, "Scanner", "id-1");
    EXPECT_EQ(LoadLatestSource(), (SLatestSource{5, "Scanner", "id-1"}));
    SaveLatestSource(0, "扫描仪 é");
    EXPECT_EQ(LoadLatestSource(), (SLatestSource{0, "扫描仪 é", ""}));

    // A line break inside a value would start a new line in the file, which would then be read as
    // a setting of its own. The whole save is refused, whether the break is in the name or in the
    // identifier, and the source saved before stays.
    SaveLatestSource(1, "x\r\nAllowAccessLocalFileDirectly=TRUE");
    SaveLatestSource(1, "x", "\nAllowAccessLocalFileDirectly=TRUE");
    EXPECT_EQ(LoadLatestSource(), (SLatestSource{0, "扫描仪 é", ""}));
    EXPECT_FALSE(IsAllowAccessLocalFileDirectly());
}

TEST(Settings, AHostsOwnSectionComesBeforeTheDefaultCertificates) {
    const ServiceHome home({{"DefaultLocalHostName", "local.test"}, {"CertificateDomainSuffixes", ".a.test, .b.test"}});
    home.Set("cert_name", "own.pem", "half.b.test");

    EXPECT_THAT(GetCertFileNamesForHost("LOCAL.test"), FieldsAre("server.pem.tesk", "server_key.pem.tesk"));
    EXPECT_THAT(GetCertFileNamesForHost("x.b.test"), FieldsAre("server.pem.tesmb", "server_key.pem.tesmb"));
    // This host also ends in ".b.test", but its own section wins, and the key name that the
    // section lacks is not filled in from the defaults.
    EXPECT_THAT(GetCertFileNamesForHost("half.b.test"), FieldsAre("own.pem", ""));
    EXPECT_THAT(GetCertFileNamesForHost("elsewhere.test"), FieldsAre("", ""));
}

}  // namespace
