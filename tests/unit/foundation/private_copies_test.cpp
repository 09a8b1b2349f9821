/*
 * Checks that PrivateCopies puts given bytes into files that others can read but not change, that
 * these vanish with the object, and that messages naming a copy can be turned back to name its
 * original. The first test holds the copies in an inner scope and keeps their paths outside it, to
 * look for them afterwards.
 */
#include <gmock/gmock.h>

#include "foundation/files.h"
#include "foundation/paths.h"
#include "foundation/private_copies.h"

using testing::ElementsAre;
using testing::EndsWith;

namespace {

// As a module opens a file that it is handed.
UniqueHandle OpenAsAModuleDoes(std::string_view path) {
    // Sharing for reading only makes this open fail while any other handle to the file has write
    // or delete access, so PrivateCopies must not hold such a handle itself.
    return CreateFileUtf8(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

TEST(PrivateCopies, HoldWhatTheyWereGivenUntilTheyGo) {
    std::string folder;
    std::vector<std::string> paths;
    {
        std::optional<PrivateCopies> copies = PrivateCopies::Make();
        ASSERT_TRUE(copies) << ::GetLastError();
        ASSERT_TRUE(copies->Add(AsBytes("first"), R"(C:\page\letter.PNG)"));
        ASSERT_TRUE(copies->Add(AsBytes(""), R"(C:\page\no extension)"));
        ASSERT_TRUE(copies->Add(AsBytes("third"), R"(C:\page\odd.p:ng)"));
        paths = copies->Paths();
        ASSERT_EQ(paths.size(), 3u);
        folder = std::string(GetParentFolder(paths[0]));
        // The extension is kept as it is spelt. A name without one, or with a colon in it, leaves
        // just the copy's number.
        EXPECT_THAT(paths, ElementsAre(EndsWith(".PNG"), EndsWith("\\2"), EndsWith("\\3")));

        // Declared after copies, this handle is closed before they are destroyed; it does not
        // share deletion, so an open one would keep the file from being deleted.
        const UniqueHandle read = OpenAsAModuleDoes(paths[0]);
        ASSERT_TRUE(read) << ::GetLastError();
        EXPECT_EQ(AsText(ReadOpenFileToGlobal(read.get()).bytes()), "first");
        // Nobody writes, renames or deletes a copy or the folder meanwhile.
        EXPECT_FALSE(CreateFileUtf8(paths[0], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
        EXPECT_FALSE(DeleteFileUtf8(paths[2]));
        EXPECT_FALSE(::MoveFileExW(ToWidePath(paths[2]).c_str(), ToWidePath(paths[2] + ".moved").c_str(), 0));
        EXPECT_FALSE(::MoveFileExW(ToWidePath(folder).c_str(), ToWidePath(folder + ".moved").c_str(), 0));
    }
    EXPECT_FALSE(IsExistingFolder(folder));
    EXPECT_FALSE(IsExistingFile(paths[0]));
}

TEST(PrivateCopies, NameTheirOriginalsInPlaceOfThemselves) {
    std::optional<PrivateCopies> copies = PrivateCopies::Make();
    ASSERT_TRUE(copies);
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(copies->Add(AsBytes("x"), R"(C:\page\"quoted")"));
    }
    // This is the eleventh copy. With copies named by number, the first path is the beginning of
    // this one, so replacing the shorter path first would garble the longer.
    ASSERT_TRUE(copies->Add(AsBytes("x"), R"(C:\page\tenth)"));
    paths = copies->Paths();
    std::string escaped = paths[0];
    // Stepping by two passes over the pair of backslashes just made; a smaller step would find the
    // second one again and never end.
    for (size_t at = 0; (at = escaped.find('\\', at)) != std::string::npos; at += 2)
        escaped.insert(at, 1, '\\');
    EXPECT_EQ(copies->NamingOriginals("cannot read " + paths[10] + " nor " + paths[0]),
              R"(cannot read C:\page\tenth nor C:\page\"quoted")");
    // Within JSON the path appears escaped, and the original has to be put in escaped too, quotes
    // included, or the text would no longer parse.
    EXPECT_EQ(copies->NamingOriginals(R"({"input": ")" + escaped + R"("})"), R"({"input": "C:\\page\\\"quoted\""})");
}

}  // namespace
