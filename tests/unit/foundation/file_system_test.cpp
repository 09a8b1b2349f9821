#include <gmock/gmock.h>

#include <filesystem>

#include "foundation/atomic_file.h"
#include "foundation/files.h"
#include "foundation/folder_checks.h"
#include "foundation/folders.h"
#include "foundation/identifiers.h"
#include "foundation/paths.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"
#include "support/temp_folder.h"

using namespace std::literals;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

std::vector<std::string> Names(std::string_view folder) {
    std::vector<std::string> names;
    for (const SFolderEntry& entry : ListFolder(folder)) {
        names.push_back(entry.name);
    }
    std::ranges::sort(names);
    return names;
}

void MakeReadOnly(std::string_view path) {
    ASSERT_TRUE(::SetFileAttributesW(ToWidePath(path).c_str(), FILE_ATTRIBUTE_READONLY));
}

// Wine cannot create a link, but presents those of its host system as reparse points.
void MakeLink(std::string_view link, std::string_view target) {
    const auto spawn =
        GetModuleEntry<LONG (*)(const char* const*, int)>(::GetModuleHandleW(L"ntdll"), "__wine_unix_spawnvp");
    const auto hostPath =
        GetModuleEntry<char* (*)(const wchar_t*)>(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name");
    if (spawn && hostPath) {
        const char* command[] = {"ln", "-s", hostPath(ToWidePath(target).c_str()), hostPath(ToWidePath(link).c_str()),
                                 nullptr};
        spawn(command, TRUE);
    } else {
        const char* kind = IsExistingFolder(target) ? "/J" : "";
        std::system(FormatString(R"(mklink %s "%s" "%s")", kind, std::string(link).c_str(), std::string(target).c_str())
                        .c_str());
    }
}

void LinkToFolder(std::string_view link, std::string_view target) {
    MakeLink(link, target);
    ASSERT_TRUE(IsExistingFolder(link));
}

// Runs in a folder of its own, so that relative paths can do no harm.
class FileSystemTest : public testing::Test {
protected:
    FileSystemTest() { std::filesystem::current_path(ToWidePath(m_folder.Path())); }
    ~FileSystemTest() override { std::filesystem::current_path(m_previous); }

    const std::filesystem::path m_previous = std::filesystem::current_path();
    const TempFolder m_folder;
};

TEST(Paths, SplitsAndJoins) {
    EXPECT_EQ(JoinPath("a", "b"), "a\\b");
    EXPECT_EQ(JoinPath("a\\", "\\b"), "a\\b");
    EXPECT_EQ(GetFileExtension("a.d\\b"), "");
    EXPECT_EQ(GetFileExtension("a/b.tar.GZ"), ".GZ");
    EXPECT_EQ(SplitFolderAndName("a\\b/c").name, "b/c");
    EXPECT_EQ(SplitFolderAndName("a/b").name, "b");
    EXPECT_EQ(SplitFolderAndName("a").folder, "a");
}

TEST(Paths, FindsParentReferencesAndRoots) {
    for (const char* path : {"..", "..\\a", "a/../b", "a\\..", "a\\../b", "C:..\\a", "a\\.. \\b"}) {
        EXPECT_FALSE(IsPathFreeOfParentRefs(path)) << path;
    }
    for (const char* path : {"", "C:\\a..b\\..c", "a\\.\\b.."}) {
        EXPECT_TRUE(IsPathFreeOfParentRefs(path)) << path;
    }
    for (const char* path : {"C:", "C:\\", "c:/", "\\", "C:\\a\\..", R"(\\?\C:\)", R"(\\.\C:\)", R"(\\host\share\)",
                             R"(\\?\UNC\host\share)"}) {
        EXPECT_TRUE(IsRootPath(path)) << path;
    }
    for (const char* path : {"C:\\a", "C:\\a\\", R"(\\?\C:\a)", R"(\\host\share\a)"}) {
        EXPECT_FALSE(IsRootPath(path)) << path;
    }
}

TEST(Paths, AnAbsolutePathNeedsNoCurrentFolder) {
    for (const char* path : {"C:\\a", "z:/a", "C:\\", R"(\\host\share\a)", "//host/share", R"(\\?\C:\a)"}) {
        EXPECT_TRUE(IsAbsolutePath(path)) << path;
    }
    for (const char* path : {"", "a", "out/a.png", "1.000000", "C:", "C:a", "\\a", "/a", R"(\\\a)", "..\\a", "1:\\a"}) {
        EXPECT_FALSE(IsAbsolutePath(path)) << path;
    }
}

TEST(Paths, KnowsItsOwnFolders) {
    EXPECT_EQ(GetThisModulePath(), GetThisModuleFolder() + "foundation_tests.exe");
    EXPECT_THAT(GetCompanyDataFolder(), testing::EndsWith("\\AppData\\LocalLow\\Halvorine\\"));
}

TEST(Paths, TellTheFileOrFolderThatAStreamBelongsTo) {
    for (const auto& [path, host] : std::initializer_list<std::pair<const char*, const char*>>{
             {R"(C:\windows:x.bmp)", R"(C:\windows)"},
             {R"(C:\windows::$INDEX_ALLOCATION\x)", R"(C:\windows\x)"},
             {R"(C:\a.bmp:b.vbs:$DATA)", R"(C:\a.bmp)"},
             {"C:/a/b:c/d", R"(C:\a\b\d)"},
             {R"(\\server\share:s\a)", R"(\\server\share\a)"},
             {R"(C:\a\)", R"(C:\a)"},
             {"C:", "C:"},
             {"a:b", "a"},
         }) {
        EXPECT_EQ(WithoutStreams(path), host) << path;
    }
}

TEST_F(FileSystemTest, InsideMeansBelowTheCanonicalFolder) {
    m_folder.Write("données\\page", "");
    for (const std::string& path :
         {"données\\page"s, "DONNÉES/new/deeper"s, m_folder / "other\\..\\données\\.\\page"}) {
        EXPECT_TRUE(IsInsideFolder(path, m_folder / "données\\")) << path;
    }
    for (const std::string& path :
         {"données"s, "données\\"s, "données2\\page"s, "données\\..\\page"s, "données\\new\\..\\..\\page"s,
          "données\\page\0"s, "données\\\xC0\xAE\xC0\xAE\\page"s, ""s}) {
        EXPECT_FALSE(IsInsideFolder(path, "données")) << path;
    }
    EXPECT_FALSE(IsInsideFolder("données\\page", ""));
    EXPECT_TRUE(IsInsideFolder("données", m_folder.Path().substr(0, 3)));
    for (const std::string& path : {"données"s, "DONNÉES\\"s, "données\\page"s, "données\\new"s}) {
        EXPECT_TRUE(IsFolderOrInside(path, "données")) << path;
    }
    for (const std::string& path : {"données2"s, "données\\.."s, "données:x"s, "."s, ""s}) {
        EXPECT_FALSE(IsFolderOrInside(path, "données")) << path;
    }
    // What the system makes of a device's name names no file.
    for (const char* device : {"NUL", "con", "données\\nul.bmp", "COM1:", R"(\\.\C:)"}) {
        EXPECT_EQ(GetCanonicalPath(device), "") << device;
    }
    EXPECT_EQ(GetCanonicalPath("données/../a/b"), GetCanonicalPath(".") + "\\a\\b");
}

TEST_F(FileSystemTest, WritesOverAReadOnlyFileAndAtAnOffset) {
    const std::string path = "new\\földer/file";
    EXPECT_EQ(WriteBufferToFile(path, AsBytes("x"), 1), MakeSystemErrorCode(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(WriteBufferToFile(path, AsBytes("a longer content")), ErrorCode::Success);
    MakeReadOnly(path);
    EXPECT_FALSE(IsFileWritable(path));
    ASSERT_EQ(WriteBufferToFile(path, AsBytes("abcd")), ErrorCode::Success);
    ASSERT_EQ(WriteBufferToFile(path, AsBytes("XYZ"), 2), ErrorCode::Success);

    EXPECT_TRUE(IsFileWritable(path));
    EXPECT_EQ(AsText(ReadFileToGlobal(path)), "abXYZ");
    EXPECT_EQ(ReadFileHead(path, 2), "ab");
    EXPECT_EQ(ReadFileHead(path, 99), "abXYZ");
}

TEST_F(FileSystemTest, ReadsEverythingOrFails) {
    EXPECT_FALSE(ReadFileToGlobal("missing"));
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    const std::string path = m_folder.Write("file", "");
    EXPECT_TRUE(ReadFileToGlobal(path));
    uint8_t byte[1];
    EXPECT_FALSE(ReadExactly(OpenFileForReading(path).get(), byte));

    constexpr uint64_t kFourGiB = uint64_t{1} << 32;
    ASSERT_EQ(WriteBufferToFile(path, AsBytes("sparse"), kFourGiB), ErrorCode::Success);
    EXPECT_EQ(GetFileSizeByPath(path), kFourGiB + 6);
    EXPECT_FALSE(ReadWholeFile(path));
    EXPECT_FALSE(ReadFileToGlobal(path));
    EXPECT_EQ(ReadFileHead(path, 1), "\0"s);
}

// What a module reads is the file that was opened: a new file under its name, or a writer, changes nothing of it.
TEST_F(FileSystemTest, AViewReadsTheOpenedFileAsItWas) {
    const std::string path = m_folder.Write("file", "opened");
    const std::optional<FileView> view =
        FileView::Of(CreateFileUtf8(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING));
    ASSERT_TRUE(view);
    EXPECT_FALSE(CreateFileUtf8(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    ASSERT_TRUE(::MoveFileExW(ToWidePath(path).c_str(), ToWidePath(m_folder / "aside").c_str(), 0));
    m_folder.Write("file", "another");
    EXPECT_EQ(AsText(view->bytes()), "opened");

    const std::optional<FileView> empty = FileView::Of(OpenFileForReading(m_folder.Write("empty", "")));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->bytes().empty());
    EXPECT_NE(empty->bytes().data(), nullptr);

    ASSERT_EQ(WriteBufferToFile(path, AsBytes("sparse"), uint64_t{1} << 32), ErrorCode::Success);
    EXPECT_FALSE(FileView::Of(OpenFileForReading(path)));
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_FILE_TOO_LARGE});
}

// The folder is one that others write: what is judged is the file that was opened, wherever a link led.
TEST_F(FileSystemTest, ReadsAFileOfAFolderOnlyWhereTheOpenedFileLiesInIt) {
    m_folder.Write("kept\\copy", "own");
    m_folder.Write("outside\\secret", "not ours");
    LinkToFolder(m_folder / "kept\\link", m_folder / "outside");
    EXPECT_EQ(AsText(ReadFileInsideFolder("kept\\copy", "kept")), "own");
    for (const char* path : {"kept\\link\\secret", "kept\\..\\outside\\secret", "outside\\secret", "kept\\missing"}) {
        EXPECT_FALSE(ReadFileInsideFolder(path, "kept")) << path;
    }
}

TEST_F(FileSystemTest, CreatesFoldersOnlyWhereThereIsNoFile) {
    EXPECT_TRUE(CreateParentFolders("bare"));
    EXPECT_TRUE(IsFileWritable("probe"));
    EXPECT_THAT(Names("."), IsEmpty());

    EXPECT_TRUE(CreateFolderPath(m_folder / "a/b\\c\\"));
    EXPECT_TRUE(CreateFolderPath("a"));
    EXPECT_TRUE(CreateParentFolders(m_folder.Path().substr(0, 3) + "in the root"));
    EXPECT_TRUE(ParentFolderExists("a\\b\\c\\file"));
    EXPECT_FALSE(ParentFolderExists("a\\x\\file"));
    m_folder.Write("file", "");
    EXPECT_FALSE(CreateFolderPath("file"));
    EXPECT_FALSE(CreateFolderPath("file\\below"));
    EXPECT_FALSE(CreateFolderPath("Q:\\no such drive"));

    EXPECT_EQ(CheckPathType("a", PathType::File), ErrorCode::FolderExists);
    EXPECT_EQ(CheckPathType("file", PathType::Folder), ErrorCode::FileExists);
    EXPECT_EQ(CheckPathType("x", PathType::File), ErrorCode::CannotFindFile);
    EXPECT_EQ(CheckPathType("x", PathType::Folder), ErrorCode::CannotFindPath);
}

TEST_F(FileSystemTest, AFileIsReplacedWholeOrNotAtAll) {
    ASSERT_EQ(ReplaceFileAtomically("file", AsBytes("first")), ErrorCode::Success);
    ASSERT_EQ(ReplaceFileAtomically("file", AsBytes("second")), ErrorCode::Success);
    {
        PendingFile latecomer("file");
        ASSERT_EQ(latecomer.Write(AsBytes("third")), ErrorCode::Success);
        EXPECT_NE(latecomer.Commit(PendingFile::IfExists::Fail), ErrorCode::Success);
    }
    EXPECT_NE(PendingFile("file").Commit(), ErrorCode::Success);
    {
        const UniqueHandle inUse = CreateFileUtf8("file", GENERIC_READ, 0, OPEN_EXISTING);
        EXPECT_NE(ReplaceFileAtomically("file", AsBytes("fourth")), ErrorCode::Success);
    }
    EXPECT_EQ(ReadTestFile("file"), "second");
    EXPECT_THAT(Names("."), ElementsAre("file"));
}

// What a killed process left is found by the process's id, in the folders that it named before it wrote there.
TEST_F(FileSystemTest, AProcessNamesTheFoldersOfItsTemporaryFilesAndOnlyItsOwnAreRemoved) {
    std::vector<std::string> named;
    WatchTemporaryFolders([&](const std::string& folder) { named.push_back(folder); });
    const ScopeExit unwatch([] { WatchTemporaryFolders({}); });
    ASSERT_EQ(ReplaceFileAtomically("kept", AsBytes("first")), ErrorCode::Success);
    ASSERT_EQ(ReplaceFileAtomically(m_folder / "kept", AsBytes("second")), ErrorCode::Success);
    ASSERT_THAT(named, ElementsAre(m_folder.Path() + "\\"));

    // A folder of such a name is a module's, with the files that it wrote there.
    for (const char* name :
         {"~ab1-a.tmp", "~ab1-b.TMP", "~ab2-a.tmp", "~ab1-a.txt", "x~ab1-a.tmp", "~ab1-d.tmp\\f", "~ab2-d.tmp\\f"}) {
        m_folder.Write(name, "");
    }
    MakeReadOnly("~ab1-b.TMP");
    RemoveTemporaryFilesOf(0xab1, named.front());
    EXPECT_THAT(Names("."), ElementsAre("kept", "x~ab1-a.tmp", "~ab1-a.txt", "~ab2-a.tmp", "~ab2-d.tmp"));
    EXPECT_EQ(ReadTestFile("kept"), "second");
}

uint64_t LastWriteTimeOf(std::string_view path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    EXPECT_TRUE(::GetFileAttributesExW(ToWidePath(path).c_str(), GetFileExInfoStandard, &data));
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

void Overwrite(HANDLE file, uint64_t offset, std::string_view bytes) {
    ASSERT_TRUE(SeekFile(file, offset) && WriteAll(file, AsBytes(bytes)));
}

// Keeps the file's identity, and gives it that last-write time.
void WriteInPlace(std::string_view path, std::string_view content, uint64_t lastWriteTime) {
    const UniqueHandle file = CreateFileUtf8(path, GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_TRUE(file);
    Overwrite(file.get(), 0, content);
    ASSERT_TRUE(::SetEndOfFile(file.get()));
    const FILETIME time = {static_cast<DWORD>(lastWriteTime), static_cast<DWORD>(lastWriteTime >> 32)};
    ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &time));
}

std::vector<std::string> LogsOfThisProcess() {
    const std::string prefix = FormatString("~%lx-", ::GetCurrentProcessId());
    std::vector<std::string> logs = Names(".");
    std::erase_if(logs, [&](const std::string& name) { return !name.starts_with(prefix); });
    return logs;
}

// A change of "book" as a process that died while making it leaves it: the file grown by a page and linked to it, and
// its log under `logName`. Made through a live log, which puts the file back at its end: it is copied meanwhile, and
// the file then made again as the change had it.
struct DeadChange {
    std::string original = "II*\0link and first page"s;
    std::string changed;
};

DeadChange LeaveDeadChange(std::string_view logName) {
    DeadChange change;
    WriteTestFile("book", change.original);
    const uint64_t before = LastWriteTimeOf("book");
    std::string log;
    {
        FileUndoLog undo("book");
        const UniqueHandle file = CreateFileUtf8("book", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
        EXPECT_EQ(undo.Begin(file.get()), ErrorCode::Success);
        Overwrite(file.get(), change.original.size(), "the new page");
        EXPECT_EQ(undo.Restamp(file.get()), ErrorCode::Success);
        const std::string oldLink = change.original.substr(4, 4);
        const FileUndoLog::KeptRange kept = {4, AsBytes(oldLink), AsBytes("LINK")};
        EXPECT_EQ(undo.Keep(file.get(), {&kept, 1}), ErrorCode::Success);
        Overwrite(file.get(), 4, "LINK");
        EXPECT_EQ(undo.Restamp(file.get()), ErrorCode::Success);
        change.changed = ReadTestFileInUse("book");
        const std::vector<std::string> logs = LogsOfThisProcess();
        EXPECT_EQ(logs.size(), 1u);
        if (!logs.empty()) log = ReadTestFileInUse(logs.front());
    }
    EXPECT_EQ(ReadTestFile("book"), change.original);
    EXPECT_EQ(LastWriteTimeOf("book"), before);
    EXPECT_THAT(LogsOfThisProcess(), IsEmpty());

    WriteInPlace("book", change.changed, before);
    WriteTestFile(logName, log);
    return change;
}

// A log is played back only onto the very file that it was made for, as the change left it, and only once nobody holds
// it; a stale one is deleted, and a damaged one or one of another kind changes nothing.
TEST_F(FileSystemTest, AnUndoLogLeftByADeadProcessPutsBackItsOwnFileAndNothingElse) {
    const std::string log = "~ab1-log.tmp";
    const auto putBack = [](const DeadChange& change) { return change.original; };
    const auto unchanged = [](const DeadChange&) { return ReadTestFile("book"); };
    struct Case {
        const char* name;
        std::function<void(const DeadChange&)> after;            // what happens between the death and the settling
        std::function<std::string(const DeadChange&)> expected;  // of "book", asked before the settling
    };
    const Case cases[] = {
        {"untouched", [](const DeadChange&) {}, putBack},
        {"grown further by the change",
         [](const DeadChange& change) { WriteInPlace("book", change.changed + "more", LastWriteTimeOf("book")); },
         putBack},
        {"appended since", [](const DeadChange& change) { WriteTestFile("book", change.changed + "more"); }, unchanged},
        {"cut since", [](const DeadChange&) { WriteInPlace("book", "II*", LastWriteTimeOf("book")); }, unchanged},
        {"another file at its name",
         [](const DeadChange& change) {
             ASSERT_TRUE(::MoveFileW(L"book", L"moved"));
             WriteTestFile("book", change.changed);
         },
         unchanged},
        {"a link at its name",
         [](const DeadChange& change) {
             ASSERT_TRUE(::MoveFileW(L"book", L"moved"));
             WriteTestFile("outside\\keep.bin", change.changed);
             MakeLink("book", "outside\\keep.bin");
         },
         unchanged},
        {"a link at its name to the file itself",
         [](const DeadChange&) {
             ASSERT_TRUE(::MoveFileW(L"book", L"moved"));
             MakeLink("book", "moved");
         },
         unchanged},
        {"a copy at its name with its size and time",
         [](const DeadChange& change) {
             ASSERT_TRUE(::MoveFileW(L"book", L"moved"));
             WriteTestFile("book", change.changed);
             WriteInPlace("book", change.changed, LastWriteTimeOf("moved"));
         },
         unchanged},
        {"damaged", [&](const DeadChange&) { WriteTestFile(log, ReadTestFile(log).substr(0, 40)); }, unchanged},
        // Written before any range was overwritten, so that the file is only cut.
        {"ranges cut short",
         [&](const DeadChange&) {
             std::string bytes = ReadTestFile(log);
             bytes.back() ^= 1;
             WriteTestFile(log, bytes);
         },
         [](const DeadChange& change) { return change.changed.substr(0, change.original.size()); }},
        {"of the old kind", [&](const DeadChange&) { WriteTestFile(log, "~UNDO-1\n\3\0\0\0\0\0\0\0\4\0\0\0book"s); },
         unchanged},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const TempFolder folder;
        std::filesystem::current_path(ToWidePath(folder.Path()));
        const ScopeExit leave([&] { std::filesystem::current_path(ToWidePath(m_folder.Path())); });
        const DeadChange change = LeaveDeadChange(log);
        test.after(change);
        const std::string expected = test.expected(change);
        RemoveTemporaryFilesOf(0xab1, folder.Path() + "\\");
        EXPECT_EQ(ReadTestFile("book"), expected);
        for (const char* elsewhere : {"moved", "outside\\keep.bin"}) {
            if (IsExistingFile(elsewhere)) {
                EXPECT_EQ(ReadTestFile(elsewhere), change.changed) << elsewhere;
            }
        }
        EXPECT_FALSE(IsExistingFile(log));
    }
}

// The maker puts the file's time back after each write, but Wine moves it at the write itself: a death between the two
// links that a change rewrites leaves the file half-linked with another time. It is put back all the same, unless what
// the change wrote was changed since.
TEST_F(FileSystemTest, AChangeThatDiedBetweenTheWritesOfItsTwoLinksIsPutBack) {
    const std::string original = "II*\0link and link first page"s;
    const std::string log = "~ab1-log.tmp";
    struct Case {
        const char* name;
        std::function<std::string(std::string)> after;  // what the file holds when it is settled
        bool putBack;
    };
    const Case cases[] = {
        {"untouched", [](std::string left) { return left; }, true},
        {"a link written since",
         [](std::string left) {
             left[4] = 'X';
             return left;
         },
         false},
        {"appended since", [](std::string left) { return left + "more"; }, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WriteTestFile("book", original);
        std::string left, kept;
        {
            FileUndoLog undo("book");
            const UniqueHandle file =
                CreateFileUtf8("book", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
            ASSERT_EQ(undo.Begin(file.get()), ErrorCode::Success);
            Overwrite(file.get(), original.size(), "the new page");
            ASSERT_EQ(undo.Restamp(file.get()), ErrorCode::Success);
            const FileUndoLog::KeptRange links[] = {{4, AsBytes(original.substr(4, 4)), AsBytes("LNK1")},
                                                    {13, AsBytes(original.substr(13, 4)), AsBytes("LNK2")}};
            ASSERT_EQ(undo.Keep(file.get(), links), ErrorCode::Success);
            Overwrite(file.get(), 4, "LNK1");
            left = ReadTestFileInUse("book");
            kept = ReadTestFileInUse(LogsOfThisProcess().at(0));
        }
        ASSERT_EQ(ReadTestFile("book"), original);
        WriteInPlace("book", test.after(left), LastWriteTimeOf("book") + 10'000'000);
        WriteTestFile(log, kept);
        const std::string expected = test.putBack ? original : ReadTestFile("book");
        RemoveTemporaryFilesOf(0xab1, m_folder.Path() + "\\");
        EXPECT_EQ(ReadTestFile("book"), expected);
        EXPECT_FALSE(IsExistingFile(log));
    }
}

TEST_F(FileSystemTest, AnUndoLogIsLeftAloneWhileItsMakerHoldsIt) {
    const DeadChange change = LeaveDeadChange("~ab1-log.tmp");
    {
        const UniqueHandle held = CreateFileUtf8("~ab1-log.tmp", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        RemoveTemporaryFilesOf(0xab1, m_folder.Path() + "\\");
        SettleUndoLogsOf("book");
        EXPECT_EQ(ReadTestFile("book"), change.changed);
        EXPECT_TRUE(IsExistingFile("~ab1-log.tmp"));
    }
    {
        const UniqueHandle inUse = CreateFileUtf8("book", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        SettleUndoLogsOf("book");
        EXPECT_TRUE(IsExistingFile("~ab1-log.tmp"));  // tried again later
    }
    SettleUndoLogsOf("book");
    EXPECT_EQ(ReadTestFile("book"), change.original);
    EXPECT_THAT(Names("."), ElementsAre("book"));
}

// Whoever opens the file next settles what was left for it, whichever process made it; the logs of other files stay.
TEST_F(FileSystemTest, AFileIsPutBackWhenItIsNextOpened) {
    const DeadChange change = LeaveDeadChange("~c0-log.tmp");
    ASSERT_TRUE(::MoveFileW(L"book", L"other"));
    LeaveDeadChange("~d0-log.tmp");
    SettleUndoLogsOf("other");
    EXPECT_EQ(ReadTestFile("other"), change.original);
    EXPECT_EQ(ReadTestFile("book"), change.changed);
    EXPECT_THAT(Names("."), ElementsAre("book", "other", "~d0-log.tmp"));
    // Logs that a death cut short before their header was whole, which stand for no change, and files of others.
    const std::string ended = FormatString("~%lx-", 0xfffffff0ul);
    for (const auto& [name, content] : std::initializer_list<std::pair<std::string, std::string>>{
             {ended + "empty.tmp", ""},
             {"~e0-cut.tmp", "~UNDO-2\n\1\2"},
             {FormatString("~%lx-empty.tmp", ::GetCurrentProcessId()), ""},
             {"~WRL0001.tmp", ""},
             {ended + "other.tmp", "II*"}}) {
        m_folder.Write(name, content);
    }
    SettleUndoLogsOf(m_folder / "book");
    EXPECT_EQ(ReadTestFile("book"), change.original);
    EXPECT_THAT(Names("."),
                testing::UnorderedElementsAre("book", "other", ended + "other.tmp",
                                              FormatString("~%lx-empty.tmp", ::GetCurrentProcessId()), "~WRL0001.tmp"));
}

TEST_F(FileSystemTest, DeletesTreesWithReadOnlyFiles) {
    MakeReadOnly(m_folder.Write("tree\\a\\é", ""));
    EXPECT_TRUE(DeleteFolderTree("tree\\", TreeRoot::Keep));
    EXPECT_THAT(Names("tree"), IsEmpty());
    EXPECT_THAT(Names("."), ElementsAre("tree"));

    const UniqueHandle inUse = CreateFileUtf8("tree\\in use", GENERIC_WRITE, 0, CREATE_NEW);
    m_folder.Write("tree\\other\\file", "");
    EXPECT_FALSE(DeleteFileOrFolder("tree"));
    EXPECT_THAT(Names("tree"), ElementsAre("in use"));
}

TEST_F(FileSystemTest, DiscardsFilesOfAnySizeAndState) {
    m_folder.Write("content", "some bytes");
    m_folder.Write("empty", "");
    MakeReadOnly(m_folder.Write("read-only", "some bytes"));
    for (const char* name : {"content", "empty", "read-only"}) {
        EXPECT_TRUE(DiscardFile(name)) << name;
    }
    EXPECT_FALSE(DiscardFile("missing"));
    EXPECT_THAT(Names("."), IsEmpty());
}

TEST_F(FileSystemTest, DeletesImagesByExtension) {
    for (const char* name : {"a.JPG", "b.pdf", "c.txt", "jpg", "sub\\d.tiff"}) {
        m_folder.Write(name, "");
    }
    DeleteImageFilesInFolder(m_folder.Path(), SubFolders::Skip);
    EXPECT_THAT(Names("sub"), ElementsAre("d.tiff"));
    DeleteImageFilesInFolder(m_folder.Path(), SubFolders::Include);
    EXPECT_THAT(Names("sub"), IsEmpty());
    EXPECT_THAT(Names("."), ElementsAre("c.txt", "jpg", "sub"));
}

// All deletions share one check of their path. This one is tried because it does the least harm should that fail.
TEST_F(FileSystemTest, NoDeletionStartsFromARootOrAMalformedPath) {
    const std::string root = m_folder.Path().substr(0, 3);
    const std::string inRoot = root + NewUuidString() + ".png";
    const ScopeExit cleanUp([&] { DeleteFileUtf8(inRoot); });
    WriteTestFile(inRoot, "");
    const std::string here = m_folder.Write("page.png", "");
    for (const std::string& path : {""s, " "s, "\xE9"s, "\\"s, root, root.substr(0, 2), root + "x\\..", ".\0x"s}) {
        DeleteImageFilesInFolder(path, SubFolders::Skip);
        ASSERT_TRUE(IsExistingFile(inRoot) && IsExistingFile(here)) << path;
    }
}

TEST_F(FileSystemTest, NoDeletionDescendsIntoALink) {
    const std::string outside = m_folder.Write("outside\\page.png", "");
    m_folder.Write("tree\\own.txt", "");
    LinkToFolder(m_folder / "tree\\link", m_folder / "outside");

    DeleteImageFilesInFolder("tree", SubFolders::Include);
    for (const char* link : {"tree\\link", "tree\\link\\"}) {
        DeleteImageFilesInFolder(link, SubFolders::Include);
        EXPECT_FALSE(DeleteFolderTree(link, TreeRoot::Keep));
    }
    DeleteFolderTree("tree");
    EXPECT_FALSE(IsExistingFile("tree\\own.txt"));
    EXPECT_TRUE(IsExistingFile(outside));
}

TEST_F(FileSystemTest, KeepsItsReserveOfTheDiskFree) {
    constexpr int64_t kGiB = 1 << 30;
    const int64_t free = GetDiskFreeBytes(m_folder.Path()).value().freeToCaller;
    EXPECT_FALSE(HasDiskSpaceFor(m_folder.Path(), free - 2 * kGiB, 4 * kGiB));
    EXPECT_TRUE(HasDiskSpaceFor(m_folder.Path(), free - 6 * kGiB, 4 * kGiB));
    EXPECT_FALSE(HasDiskSpaceFor("Q:\\", 0, 0));
}

TEST_F(FileSystemTest, ExtractsOnlyIntoAWritableFolder) {
    m_folder.Write("out\\a.zip", "");
    const auto extract = []() -> FailureText {
        std::filesystem::current_path("out");
        return "from the extractor";
    };
    EXPECT_EQ(CheckAndExtractZip("b.zip", "out", extract), "Cannot find the specified file \"b.zip\"");
    EXPECT_EQ(CheckAndExtractZip("out\\a.zip", "new\\", extract), "Cannot find the specified folder \"new\"");
    EXPECT_EQ(CheckAndExtractZip("out\\a.zip", "out\\a.zip", extract), "\"out\\a.zip\" is not a folder");
    EXPECT_EQ(TestFolderWritable("new"), "\"new\" access is denied");
    EXPECT_EQ(CheckAndExtractZip("out\\a.zip", "out", extract), "from the extractor");
    EXPECT_THAT(Names("out"), ElementsAre("a.zip"));
}

}  // namespace
