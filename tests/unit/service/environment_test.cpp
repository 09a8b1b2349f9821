#include "service/environment.h"

#include <gmock/gmock.h>

#include "foundation/files.h"
#include "foundation/folders.h"
#include "support/service_home.h"

namespace {

using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;

TEST(Environment, CreatesItsFoldersInTheHomeAndOnlyOnce) {
    const ServiceHome home;
    const std::string instance = GetInstanceId();

    for (const char* folder : {"cache", "log", "upload", "storage", "temp", "dump"}) {
        EXPECT_TRUE(IsExistingFolder(home.Path(folder))) << folder;
    }
    for (const char* file : {"user_config.ini", "port.lock"}) {
        EXPECT_TRUE(IsExistingFile(home.Path(file))) << file;
    }
    EnsurePdfTempFolder();
    EXPECT_TRUE(IsExistingFolder(home.Path("temp\\pdf")));

    SetWorkMode(WorkMode::PerUser);
    InitServiceEnvironment();
    EXPECT_EQ(GetCacheFolder(), home.Path("cache\\"));
    EXPECT_EQ(GetInstanceId(), instance);
}

TEST(Environment, WorksInAHomeThatTheAnsiCodePageCannotName) {
    const ServiceHome home;
    home.Write("扫描\\ZTConfiguration.ini", "[ZT]\r\nLogLevel=14\r\n");

    InitServiceEnvironmentIn(home.Path("扫描"));

    EXPECT_EQ(GetLogFilePath(), home.Path("扫描\\log\\qxs.log"));
    EXPECT_THAT(home.ReadLog(), HasSubstr("[Debug-0-0]: Version info:Corvantis, "));
}

TEST(Environment, KeepsFoldersAndSomeSettingsForEachUser) {
    const ServiceHome home({{"LogLevel", "30"}, {"MaxConcurrentOCRTasks", "4"}}, WorkMode::PerUser);
    const std::string sid = GetServiceUserSid();
    ASSERT_THAT(sid, StartsWith("S-1-5-"));

    EXPECT_EQ(GetUploadFolder(), home.Path("upload\\" + sid + '\\'));
    EXPECT_TRUE(IsExistingFolder(home.Path("cache\\" + sid)));
    EXPECT_EQ(GetLogLevel(), 1u);
    EXPECT_EQ(GetMaxConcurrentOcrTasks(), 4);

    SaveLogLevel(14);
    EXPECT_TRUE(VerboseLoggingFlag());
    EXPECT_THAT(ReadTestFile(home.Path("log\\" + sid + "\\ZTConfiguration.ini")), HasSubstr("LogLevel=14"));
    EXPECT_THAT(ReadTestFile(GetConfigFilePath()), HasSubstr("LogLevel=30"));
}

TEST(Environment, APerUserModeSetAfterTheStartUsesTheMainFile) {
    const ServiceHome home({{"LogLevel", "30"}, {"WorkMode", "3"}});
    SetWorkMode(ReadWorkModeSetting());

    EXPECT_EQ(GetWorkMode(), WorkMode::PerUser);
    EXPECT_EQ(GetLogLevel(), 30u);
}

TEST(Environment, NumbersALogFileThatCannotBeAppendedTo) {
    const ServiceHome home;
    const UniqueHandle heldAlone = CreateFileUtf8(GetLogFilePath(), GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_TRUE(heldAlone);

    home.Restart();

    EXPECT_THAT(std::string(GetFileName(GetLogFilePath())), MatchesRegex(R"(qxs\(\d+\)\.log)"));
}

}  // namespace
