/*
 * Checks that a FileExtension keeps writes over a file's old bytes apart until Commit, and that a
 * change dropped without Commit leaves no trace. The store shows the merged content meanwhile, and
 * the file is read beside it.
 */
#include <gmock/gmock.h>

#include "foundation/folders.h"
#include "raster/file.h"
#include "support/temp_folder.h"

namespace {

ByteView Bytes(std::string_view text) {
    return AsBytes(text);
}

std::string ReadThrough(const ByteStore& store, uint64_t offset, size_t size) {
    std::string bytes(size, '\0');
    // A read that ends early gives a shorter string, not trailing zeros.
    bytes.resize(store.ReadAt(offset, AsMutableBytes(bytes)));
    return bytes;
}

}  // namespace

// The file on disk is whole at every moment: its old content changes only once the new is there.
TEST(FileExtension, HoldsBackWhatGoesIntoTheOldContentUntilTheNewIsOnDisk) {
    const TempFolder folder;
    const std::string path = folder.Write("book", "0123456789");
    {
        FileExtension change(path);
        ByteStore& store = change.Store();
        store.WriteAt(10, Bytes("new page"));
        store.WriteAt(2, Bytes("LI"));
        // Bytes 8 and 9 are old and held back, while 10 and 11 go straight to disk: the file below
        // shows NE but not NK.
        store.WriteAt(8, Bytes("NKNE"));  // across the old end
        EXPECT_EQ(ReadThrough(store, 1, 12), "1LI4567NKNEw");
        EXPECT_EQ(store.Size(), 18u);
        EXPECT_EQ(ReadTestFileInUse(path), "0123456789NEw page");
        change.Commit();
    }
    EXPECT_EQ(ReadTestFile(path), "01LI4567NKNEw page");
    EXPECT_EQ(ListFolder(folder.Path()).size(), 1u);

    {
        FileExtension change(path);
        change.Store().WriteAt(0, Bytes("XX"));
        // The old end is now 18, so this write appends; leaving the block without Commit undoes it
        // as well.
        change.Store().WriteAt(18, Bytes("more"));
    }
    EXPECT_EQ(ReadTestFile(path), "01LI4567NKNEw page");
    EXPECT_EQ(ListFolder(folder.Path()).size(), 1u);
}
