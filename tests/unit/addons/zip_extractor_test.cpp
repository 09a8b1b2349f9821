#include "addons/zip_extractor.h"

#include <gmock/gmock.h>
#include <minizip/zip.h>

#include "foundation/files.h"
#include "foundation/folders.h"
#include "support/temp_folder.h"

using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

class ZipExtraction : public testing::Test {
protected:
    void SetUp() override { CreateFolderPath(m_target); }

    // Each entry is stored uncompressed, holds "content of NAME" and dates from 3 February 2001, 04:05:06.
    void Pack(const std::vector<std::string>& names) const {
        const zipFile zip = zipOpen64(m_zip.c_str(), APPEND_STATUS_CREATE);
        const zip_fileinfo info{.tmz_date = {6, 5, 4, 3, 1, 2001}};
        for (const std::string& name : names) {
            const std::string content = "content of " + name;
            zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0);
            zipWriteInFileInZip(zip, content.data(), content.size());
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
    }

    bool Extract(ZipLayout layout = ZipLayout::KeepFolders) {
        return m_extractor.CheckAndExtractZip(m_zip, m_target, layout);
    }

    static std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        for (const SFolderEntry& entry : ListFolder(folder)) {
            names.push_back(entry.name);
        }
        return names;
    }

    TempFolder m_folder;
    const std::string m_zip = m_folder / "package.zip";
    const std::string m_target = m_folder / "target";
    ZipExtractor m_extractor;
};

TEST_F(ZipExtraction, KeepsFoldersAndTimesAndReplacesFiles) {
    Pack({"top.txt", "empty/", "a/ü/deep.txt"});
    m_folder.Write("target\\top.txt", "an older and longer content");
    ASSERT_TRUE(m_extractor.ExtractZipToFolder(m_folder / "package", m_target, ZipLayout::KeepFolders))
        << m_extractor.Message();

    EXPECT_THAT(Names(m_target), UnorderedElementsAre("top.txt", "empty", "a"));
    EXPECT_EQ(ReadTestFile(m_target + "\\top.txt"), "content of top.txt");
    EXPECT_EQ(ReadTestFile(m_target + "\\a\\ü\\deep.txt"), "content of a/ü/deep.txt");

    FILETIME utc, local;
    SYSTEMTIME time;
    ::GetFileTime(OpenFileForReading(m_target + "\\top.txt").get(), nullptr, nullptr, &utc);
    ::FileTimeToLocalFileTime(&utc, &local);
    ::FileTimeToSystemTime(&local, &time);
    EXPECT_THAT((std::array{time.wYear, time.wMonth, time.wDay, time.wHour, time.wSecond}),
                ElementsAre(2001, 2, 3, 4, 6));
}

TEST_F(ZipExtraction, FlatTakesOnlyTheTopLevel) {
    Pack({"folder/", "folder/inner.txt", "other\\inner.txt", "top.txt"});
    ASSERT_TRUE(Extract(ZipLayout::Flat));
    EXPECT_THAT(Names(m_target), ElementsAre("top.txt"));
}

TEST_F(ZipExtraction, SkipsNamesThatLeadElsewhere) {
    const std::string absolute = m_folder / "absolute.txt";
    Pack({"../up.txt", "a\\..\\..\\up.txt", "..", absolute, absolute.substr(2), "/rooted.txt", "\\\\?\\" + absolute,
          "C:drive.txt", "good.txt:stream", "NUL", std::string(300, 'n'), "good.txt"});
    ASSERT_TRUE(Extract()) << m_extractor.Message();
    EXPECT_THAT(Names(m_target), ElementsAre("good.txt"));
    EXPECT_THAT(Names(m_folder.Path()), UnorderedElementsAre("package.zip", "target"));
}

TEST_F(ZipExtraction, AFileThatCannotBeCreatedIsAFailure) {
    Pack({"taken", "later.txt"});
    CreateFolderPath(m_target + "\\taken");
    EXPECT_FALSE(Extract());
    EXPECT_EQ(m_extractor.Message(), "Error opening taken\r\n");
    EXPECT_THAT(Names(m_target), ElementsAre("taken"));
}

TEST_F(ZipExtraction, ADamagedEntryLeavesTheInstalledFile) {
    Pack({"module.dll"});
    std::string package = ReadTestFile(m_zip);
    package[package.find("content")] ^= 1;
    WriteTestFile(m_zip, package);
    const std::string installed = m_folder.Write("target\\module.dll", "working");

    EXPECT_FALSE(Extract());
    EXPECT_EQ(m_extractor.Message(), "Error -105 with zipfile in CloseCurrentFile\r\n");
    EXPECT_EQ(ReadTestFile(installed), "working");

    WriteTestFile(m_zip, "no archive");
    EXPECT_FALSE(Extract());
    EXPECT_THAT(m_extractor.Message(), testing::StartsWith("Cannot open "));
}

}  // namespace
