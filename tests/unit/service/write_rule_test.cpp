#include "service/write_rule.h"

#include <gmock/gmock.h>

#include "support/temp_folder.h"

namespace {

constexpr DWORD kAddingAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;

// Two pages that save into one folder at once each hold it open to add their own files.
TEST(JudgedFolder, IsOpenedToWriteInBySeveralAtOnce) {
    const TempFolder folder;
    const SJudgedFile first = OpenJudgedFile(folder.Path(), FileUse::Write, kAddingAccess, FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_TRUE(first.handle) << ::GetLastError();
    const SJudgedFile second = OpenJudgedFile(folder.Path(), FileUse::Write, kAddingAccess, FILE_FLAG_BACKUP_SEMANTICS);
    EXPECT_TRUE(second.handle) << ::GetLastError();
    EXPECT_EQ(second.refusal, ErrorCode::Success);
}

}  // namespace
