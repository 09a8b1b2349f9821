/*
 * These tests check how file names, image types and dialog filters are turned into one another,
 * and how a DIB header is told from other bytes. They call free functions with literal input, so
 * no service or folder is involved. The first two run a table of cases through one expectation,
 * and a further case needs only another row.
 */
#include "imageio/file_formats.h"

#include <gmock/gmock.h>

#include "support/test_dib.h"

using enum ImageFileType;
using testing::ElementsAre;

namespace {

TEST(FileFormats, KnowsImagesByTheirExtension) {
    // An empty optional means no image type. Only the last extension counts, so a.pdf.tiff is
    // Tiff, and the dot in a.png\b belongs to a folder.
    const std::pair<const char*, std::optional<ImageFileType>> cases[] = {
        {"a.JPEG", Jpeg}, {"a.dib", Bmp}, {"a.pdf.tiff", Tiff}, {"a.j2c", Jpeg2000}, {"a.gif", Gif},
        {"a.tar.gz", {}}, {"a.txt", {}},  {"a.png\\b", {}},     {"png", {}},         {"", {}},
    };
    for (const auto& [path, type] : cases) {
        EXPECT_EQ(ImageTypeOfExtension(path), type) << path;
    }
}

TEST(FileFormats, AppendsTheExtensionThatAPathLacks) {
    // The policy text is case-sensitive: allowNumeric keeps scan.001, while AllowNumeric is
    // treated like enforce and gives scan.001.tif.
    const struct {
        const char* path;
        ImageFileType type;
        const char* policy;
        const char* expected;
    } cases[] = {
        {"a.JPG", Jpeg, "enforce", "a.JPG"},
        {"a.dib", Bmp, "enforce", "a.dib"},
        {"a.jpg", Png, "enforce", "a.jpg.png"},
        {"C:\\my.png\\scan", Png, "enforce", "C:\\my.png\\scan.png"},
        {".png", Png, "enforce", ".png.png"},
        {"notes", Text, "enforce", "notes.txt"},
        {"a.bmp", Gif, "enforce", "a.bmp"},
        {"scan.001", Tiff, "enforce", "scan.001.tif"},
        {"scan.001", Tiff, "allowNumeric", "scan.001"},
        {"scan.001", Tiff, "AllowNumeric", "scan.001.tif"},
        {"scan.0a1", Tiff, "allowNumeric", "scan.0a1.tif"},
        {"scan.", Tiff, "allowNumeric", "scan..tif"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithExtensionOf(c.type, c.path, ParseExtensionPolicy(c.policy)), c.expected);
    }
}

TEST(FileFormats, BuildsTheDialogsFilters) {
    EXPECT_THAT(BuildSaveFilter(Pdf, ExtensionPolicy::Enforce), ElementsAre(FileFilter{"PDF (*.pdf)", "*.pdf"}));
    EXPECT_THAT(BuildSaveFilter(Pdf, ExtensionPolicy::AllowNumeric), ElementsAre(FileFilter{"PDF", "*"}));
    EXPECT_TRUE(BuildSaveFilter(Unknown, ExtensionPolicy::Enforce).empty());

    // Filter indexes count from one, as in the Windows file dialogs, hence the subtraction before
    // at().
    EXPECT_EQ(BuildOpenFilter().at(OpenFilterIndex(Png) - 1).name, "PNG (*.png)");
    EXPECT_THAT(BuildOpenFilter().at(OpenFilterIndex(Jpeg2000) - 1).name, testing::StartsWith("Supported files"));

    EXPECT_THAT(ParseFileFilter(" A | *.a |B|*.b;*.c| odd "),
                ElementsAre(FileFilter{"A", "*.a"}, FileFilter{"B", "*.b;*.c"}));
}

TEST(FileFormats, TellsAPlainDibHeaderFromOtherBytes) {
    GlobalBlock dib = MakeNoiseDib(3, 3, 8);
    EXPECT_TRUE(IsValidDIBHeader(dib));
    EXPECT_FALSE(IsValidDIBHeader(dib.bytes().first(sizeof(BITMAPINFOHEADER))));
    // This edits the shared block in place, so it has to follow the checks of the intact header.
    reinterpret_cast<BITMAPINFOHEADER*>(dib.data())->biCompression = BI_BITFIELDS;
    EXPECT_FALSE(IsValidDIBHeader(dib));
}

}  // namespace
