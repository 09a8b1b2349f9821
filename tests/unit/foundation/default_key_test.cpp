#include "foundation/default_key.h"

#include <gmock/gmock.h>

#include "foundation/folders.h"
#include "foundation/handles.h"
#include "foundation/paths.h"
#include "foundation/scope_exit.h"
#include "support/temp_folder.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

class DefaultKeyTest : public testing::Test {
protected:
    ~DefaultKeyTest() override { SetDefaultKeyFile(""); }

    TempFolder m_folder;
};

TEST_F(DefaultKeyTest, BelongsToOneInstallationAndOutlivesTheProcess) {
    SetDefaultKeyFile(m_folder / "one\\key");
    const std::string blob = AesGcmEncrypt(AsBytes("policy")).value();
    SetDefaultKeyFile(m_folder / "two\\key");
    EXPECT_FALSE(AesGcmDecrypt(AsBytes(blob)));
    SetDefaultKeyFile(m_folder / "one\\key");
    EXPECT_EQ(AesGcmDecryptWithKey(AsBytes(blob), ""), "policy");
    EXPECT_EQ(ListFolder(m_folder / "one").size(), 1u);
}

TEST_F(DefaultKeyTest, ADamagedFileIsNeitherUsedNorReplaced) {
    const std::string path = m_folder.Write("key", "too short");
    SetDefaultKeyFile(path);
    std::array<uint8_t, 16> data{};
    EXPECT_FALSE(AesGcmEncrypt(data));
    EXPECT_FALSE(AesXtsEncrypt(data, data));
    EXPECT_EQ(ReadTestFile(path), "too short");
}

TEST_F(DefaultKeyTest, TheFileIsNotOpenToEveryone) {
    SetDefaultKeyFile(m_folder / "key");
    ASSERT_TRUE(GetDefaultKey());

    UniqueLocal<PSECURITY_DESCRIPTOR> rights;
    ASSERT_EQ(::GetNamedSecurityInfoW(ToWidePath(m_folder / "key").c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, nullptr, nullptr, rights.put()),
              DWORD{ERROR_SUCCESS});
    UniqueLocal<char*> text;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorA(rights.get(), SDDL_REVISION_1,
                                                                       DACL_SECURITY_INFORMATION, text.put(), nullptr));
    EXPECT_THAT(text.get(), testing::HasSubstr(";SY)"));
    EXPECT_THAT(text.get(), testing::Not(testing::HasSubstr(";WD)")));
}

constexpr wchar_t kRaceVariable[] = L"CORVANTIS_TEST_KEY_RACE";

// Runs the current test again in another process, in the given folder.
UniqueHandle StartRival(const std::string& folder) {
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    std::wstring command = ToWidePath('"' + GetThisModulePath() + "\" --gtest_brief=1 --gtest_filter=*." + test.name());
    STARTUPINFOW startUp{};
    startUp.cb = sizeof startUp;
    PROCESS_INFORMATION process{};
    ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                     ToWidePath(folder).c_str(), &startUp, &process);
    const UniqueHandle thread(process.hThread);
    return UniqueHandle(process.hProcess);
}

TEST_F(DefaultKeyTest, ProcessesThatStartAtOnceAgree) {
    constexpr int kRivals = 3;
    constexpr int kRaces = 20;  // those who start late catch up, because reading a key is quicker than making one
    const auto keysOfAllRaces = [](const std::string& folder) {
        std::string keys;
        for (int race = 0; race < kRaces; ++race) {
            SetDefaultKeyFile(JoinPath(folder, std::to_string(race)));
            keys += AsText(BytesOf(GetDefaultKey().value()));
        }
        return keys;
    };
    if (::GetEnvironmentVariableW(kRaceVariable, nullptr, 0) > 0) {
        WriteTestFile(std::to_string(::GetCurrentProcessId()) + ".seen", keysOfAllRaces("."));
        return;
    }

    ::SetEnvironmentVariableW(kRaceVariable, L"rival");
    const ScopeExit unset([] { ::SetEnvironmentVariableW(kRaceVariable, nullptr); });
    std::vector<UniqueHandle> rivals;
    for (int i = 0; i < kRivals; ++i) {
        rivals.push_back(StartRival(m_folder.Path()));
    }
    for (const UniqueHandle& rival : rivals) {
        ASSERT_EQ(::WaitForSingleObject(rival.get(), INFINITE), WAIT_OBJECT_0);
        const std::string seen = ReadTestFile(m_folder / (std::to_string(::GetProcessId(rival.get())) + ".seen"));
        EXPECT_TRUE(seen == keysOfAllRaces(m_folder.Path()));
    }
}

}  // namespace
