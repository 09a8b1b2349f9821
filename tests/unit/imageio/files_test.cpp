// Operations on files that do not pass through the image list.
#include <winioctl.h>

#include "foundation/files.h"
#include "service_operator.h"
#include "support/service_home.h"
#include "support/versioned_module.h"
#include "support/zip_package.h"

using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

using Files = ImageIoTest;

TEST_F(Files, FilesAndFoldersAreToldApart) {
    // The Cyrillic name also takes the path through its conversion from UTF-8.
    const std::string file = m_folder.Write("файл", "x");
    EXPECT_TRUE(m_service.FileExists(file));
    EXPECT_TRUE(m_service.FolderExists(m_folder.Path()));
    EXPECT_FAILS(m_service.FileExists(m_folder.Path()), ErrorCode::FolderExists);
    EXPECT_FAILS(m_service.FolderExists(file), ErrorCode::FileExists);
    EXPECT_FAILS(m_service.KVTDeleteFile(m_folder.Path()), ErrorCode::FolderExists);
    EXPECT_FAILS(m_service.KVTDeleteFolder(m_folder / "none"), ErrorCode::CannotFindPath);
    // The count equals the six calls above, so refused calls are recorded as well as successful
    // ones.
    EXPECT_EQ(m_service.sent.size(), 6u);
}

TEST_F(Files, SizesAreInKilobytes) {
    // Hundredths are cut off, not rounded: 1034 / 1024 is 1.0098 and reads 1KB, while 1035 / 1024
    // is 1.0107 and reads 1.01KB. A single byte still counts as 1KB. The last size needs more than
    // 32 bits: 4194304 KB and a half.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0KB"},
        {1, "1KB"},
        {1034, "1KB"},
        {1035, "1.01KB"},
        {1536, "1.50KB"},
        {2048, "2KB"},
        {(1ull << 32) + 512, "4194304.50KB"},
    };
    const std::string path = m_folder / "sized";
    for (const auto& [bytes, text] : cases) {
        UniqueHandle file = CreateFileUtf8(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
        // Marking the file sparse lets the case above 4 GB exist without filling the disk. The
        // result is not checked, because the size comes out the same either way.
        DWORD ignored = 0;
        ::DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
        ASSERT_TRUE(SeekFile(file.get(), bytes) && ::SetEndOfFile(file.get()));
        // The handle is closed before the size is asked for, so the file is no longer held open by
        // the test.
        file.reset();
        EXPECT_EQ(m_service.GetFileSize(path), text);
    }
    EXPECT_FAILS(m_service.GetFileSize(m_folder / "none"), ErrorCode::CannotFindFile);
}

TEST_F(Files, BytesComeBackAsTheyAre) {
    // The empty string covers an empty file, which must give a valid block of no bytes and not the
    // null block of a failure.
    for (const std::string& content : {NoiseBytes(1000), std::string()}) {
        const std::string path = m_folder.Write("a", content);
        // Both calls are held to the same result: EncodeAsBase64 is expected to return the file's
        // bytes unchanged, whatever its name suggests.
        for (const GlobalBlock& bytes : {m_service.ReadFileData(path), m_service.EncodeAsBase64(path)}) {
            ASSERT_TRUE(bytes);
            EXPECT_EQ(AsText(bytes), content);
        }
    }
    EXPECT_FAILS(m_service.EncodeAsBase64(m_folder / "none"), ErrorCode::CannotFindFile);
}

TEST_F(Files, ACopyGoesToAFullPathOrBesideItsSource) {
    const std::string source = m_folder.Write("in\\ä", "new");
    m_folder.Write("in\\b", "an older file");
    ::SetFileAttributesW(ToWidePath(source).c_str(), FILE_ATTRIBUTE_READONLY);
    // A bare name lands in the folder of the source and replaces the older file there. The full
    // path in the next call leads through folders that do not exist yet and have to be created.
    EXPECT_TRUE(m_service.KVTCopyFile(source, "b"));
    EXPECT_TRUE(m_service.KVTCopyFile(source, m_folder / "out\\deep\\c"));
    EXPECT_EQ(ReadTestFile(m_folder / "in\\b"), "new");
    EXPECT_EQ(ReadTestFile(m_folder / "out\\deep\\c"), "new");

    EXPECT_FAILS(m_service.KVTCopyFile(source, ""), ErrorCode::DestinationFileNameEmpty);
    // The same overlong name fails with two codes: as a bare name with the service's own, as a
    // full path with the one of the system.
    EXPECT_FAILS(m_service.KVTCopyFile(source, std::string(250, 'n')), ErrorCode::InvalidDestination);
    EXPECT_FAILS(m_service.KVTCopyFile(source, m_folder / std::string(250, 'n')),
                 MakeSystemErrorCode(ERROR_FILENAME_EXCED_RANGE));
    // Copying a file onto itself must fail without emptying it, which the next line confirms.
    EXPECT_FALSE(m_service.KVTCopyFile(source, source));
    EXPECT_EQ(ReadTestFile(source), "new");
    EXPECT_TRUE(::GetFileAttributesW(ToWidePath(m_folder / "in\\b").c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(Files, ACopyBesideItsSourceLeadsIntoNoOtherFolder) {
    const std::string source = m_folder.Write("t\\a.bmp", "new");
    // A destination that is not a full path has to be a plain file name. The list holds parent and
    // child folders, a path from the root of the drive, one relative to a drive, dots with a
    // trailing space and a named stream. Even .\x.bmp is refused, though it would stay in the same
    // folder.
    for (const char* destination :
         {"..\\b3.bmp", "../b3.bmp", "sub\\b4.bmp", ".\\x.bmp", "\\x.bmp", "C:x.bmp", "..", ".. ", "x.bmp:hidden"}) {
        SCOPED_TRACE(destination);
        EXPECT_FAILS(m_service.KVTCopyFile(source, destination), ErrorCode::CannotFindPath);
    }
    // An error code alone would not show that nothing was written, so both the outer folder and t
    // are listed.
    EXPECT_THAT(FileNames(), ElementsAre("t"));
    EXPECT_THAT(ListFolder(m_folder / "t"), ElementsAre(testing::Field(&SFolderEntry::name, "a.bmp")));

    EXPECT_TRUE(m_service.KVTCopyFile(source, "b1.bmp"));
    // Another folder can still be reached, but only by its full path.
    EXPECT_TRUE(m_service.KVTCopyFile(source, m_folder / "b2.bmp"));
    EXPECT_EQ(ReadTestFile(m_folder / "t\\b1.bmp"), "new");
    EXPECT_EQ(ReadTestFile(m_folder / "b2.bmp"), "new");
}

TEST_F(Files, DeletingTakesWhatWasAskedAndNoMore) {
    ::SetFileAttributesA(m_folder.Write("locked", "x").c_str(), FILE_ATTRIBUTE_READONLY);
    m_folder.Write("tree\\deep\\a.JPG", "x");
    const std::string notes = m_folder.Write("tree\\deep\\notes.txt", "x");

    // In this mode files are chosen by extension, regardless of case: a.JPG goes although it holds
    // no picture, and notes.txt stays together with the folders around it.
    EXPECT_TRUE(m_service.DeleteFileAndDir(m_folder / "tree", DeleteMode::ImageFiles));
    EXPECT_FALSE(IsExistingFile(m_folder / "tree\\deep\\a.JPG"));
    EXPECT_TRUE(IsExistingFile(notes));

    // Deleting the folder itself takes its whole content along, including the text file that was
    // spared before.
    EXPECT_TRUE(m_service.KVTDeleteFolder(m_folder / "tree"));
    EXPECT_THAT(FileNames(), ElementsAre("locked"));
    // This file is read-only, which Windows refuses to delete as it stands, so the attribute must
    // not stop the service.
    EXPECT_TRUE(m_service.KVTDeleteFile(m_folder / "locked"));
    EXPECT_TRUE(FileNames().empty());
}

TEST_F(Files, ChunksAreWrittenAtTheirOffsets) {
    // The old content has 24 characters. The result must be exactly 9 long, so no tail of it may
    // survive the first chunk.
    const std::string path = m_folder.Write("a.bin", "an older and longer file");
    const auto write = [&](std::string_view chunk, uint32_t offset) {
        return m_service.SaveFile({path, AsBytes(chunk), FileKind::kFileChunk, offset, /*total=*/9});
    };
    EXPECT_TRUE(write("one", 0));
    // The last chunk arrives before the middle one, so a chunk is placed by its offset and not
    // appended.
    EXPECT_TRUE(write("six", 6));
    EXPECT_TRUE(write("two", 3));
    // Four bytes at offset 6 would end at 10, beyond the total of 9. The chunk is refused and the
    // file keeps what it had.
    EXPECT_FAILS(write("more", 6), ErrorCode::InvalidValue);
    EXPECT_EQ(ReadTestFile(path), "onetwosix");
}

TEST_F(Files, OnlyAWholePackageIsUnpacked) {
    const std::string package = Package(m_folder / "package.zip", "deu.traineddata", "");

    const ServiceHome home;
    const std::string languages = home.Path("VelmaricOCR");
    // The total is larger than the package, so this counts as one part of an unfinished transfer:
    // the call succeeds, but nothing is unpacked.
    EXPECT_TRUE(m_service.SaveFile({"", AsBytes(package), FileKind::kOcrLanguagePackage, 0, /*total=*/9999}));
    EXPECT_FAILS(m_service.SaveFile({"", AsBytes("no zip"), FileKind::kOcrLanguagePackage}), ErrorCode::AddOnFailed);
    EXPECT_THAT(m_service.GetErrorText(), testing::StartsWith("Cannot open"));
    EXPECT_TRUE(ListFolder(languages).empty());

    // Without a total the bytes are taken as the whole package. Neither the unfinished transfer
    // nor the failed one before may spoil it.
    EXPECT_TRUE(m_service.SaveFile({"", AsBytes(package), FileKind::kOcrLanguagePackage}));
    EXPECT_THAT(ListFolder(languages), ElementsAre(testing::Field(&SFolderEntry::name, "deu.traineddata")));
}

TEST_F(Files, APackageReplacesAModuleThatWasUsedAndTheNextCallRunsTheNewOne) {
    const std::string package = Package(m_folder / "package.zip", "x64/ImageProcessx64.dll", VersionedModule(2));
    const ServiceHome home;
    home.Write(kImageProcessModule, VersionedModule(1));
    // This call is more than a check: it makes the service use version 1. Windows does not
    // overwrite the file of a loaded DLL, so the replacement below succeeds only if the service
    // deals with the module in use.
    ASSERT_EQ(VersionOfCall(), 1);
    EXPECT_TRUE(m_service.SaveFile({"", AsBytes(package), FileKind::kModulePackage}));
    EXPECT_EQ(VersionOfCall(), 2);
}

TEST_F(Files, TiffsAreMergedAndSplit) {
    const std::string two = Write("два.tif", ImageFileType::Tiff, 2),
                      three = Write("three.tif", ImageFileType::Tiff, 3);
    const std::string merged = m_folder / "new\\merged.tif";
    ASSERT_TRUE(m_service.MergeTiff(two + "," + three, merged));
    EXPECT_EQ(m_service.TiffPageCount(merged), 5u);
    // Five pages in parts of two give files of 2, 2 and 1 pages, numbered from one, so p_3.tif
    // holds the single page left over.
    EXPECT_EQ(m_service.SplitTiff(merged, 2, m_folder / "parts\\p.tif"), 3u);
    EXPECT_EQ(m_service.TiffPageCount(m_folder / "parts\\p_3.tif"), 1u);

    // A single source is taken over byte for byte, and the merged file from before is replaced.
    ASSERT_TRUE(m_service.MergeTiff(two, merged));
    EXPECT_EQ(ReadTestFile(merged), ReadTestFile(two));
    EXPECT_FAILS(m_service.SplitTiff(m_folder.Path(), 1, merged), ErrorCode::FolderExists);
}

TEST_F(Files, AFailedMergeSaysWhyAndLeavesTheDestination) {
    const std::string tiff = Write("a.tif", ImageFileType::Tiff), png = Write("b.png", ImageFileType::Png),
                      old = m_folder.Write("c.tif", "old");
    EXPECT_FAILS(m_service.MergeTiff(tiff + "," + png, old), ErrorCode::OnlyTiffCanMerge);
    EXPECT_EQ(m_service.GetErrorDetail(), "Only merge tiff file.(" + png + ")");
    // An empty list and an empty name within a list are different errors: the first finds no file,
    // the second has a source without a name.
    EXPECT_FAILS(m_service.MergeTiff("", old), ErrorCode::FileNotFound);
    EXPECT_FAILS(m_service.MergeTiff(tiff + ",," + tiff, old), ErrorCode::SourceFileNameEmpty);
    EXPECT_FAILS(m_service.MergeTiff(tiff + "," + tiff, ""), ErrorCode::DestinationFileNameEmpty);
    EXPECT_EQ(m_service.GetErrorDetail(), "Destination filename cannot be empty.");
    EXPECT_EQ(ReadTestFile(old), "old");
    // The listing also shows that no temporary file of a failed merge is left behind.
    EXPECT_THAT(FileNames(), UnorderedElementsAre("a.tif", "b.png", "c.tif"));
}

}  // namespace
