/*
 * Tests single images of a list: edits that are pending, committed or taken back, readers that
 * hold on to their pixels, files in the cache folder, and pictures made smaller for display.
 * Pictures are named by a letter, so one character tells which version of the pixels a reader
 * sees. Two things decide most results: whether an edit has been committed, and who still holds
 * the pixels. `CCachedImageforRead` and `CCachedImageforEdit` are the ways to the pixels, and
 * `TestList` owns the images.
 */
#include "test_list.h"

namespace {

// Gives '!' when the pixels cannot be had. By default reading commits a pending edit, so a test
// that still wants to revert must not use it without `PendingEdit::Keep`.
char Read(const CCachedImagePtr& image, PendingEdit pendingEdit = PendingEdit::Commit) {
    const CCachedImageforRead reader(image, pendingEdit);
    return reader ? LetterOf(reader.GetImage()) : '!';
}

TEST(CachedImage, AnEditCanBeRevertedUntilSomethingCommitsIt) {
    // The last member tells whether the step left the edit pending. 'A' means that reverting
    // brought back the original; 'X' means that the step had committed the edit. A second edit
    // joins the pending one, so reverting goes back to 'A' and not to 'X'.
    const struct {
        const char* name;
        std::function<void(TestList&)> between;
        char afterRevert;
    } cases[] = {
        {"display", [](auto& list) { EXPECT_EQ(LetterOf(*list.GetImage(0)->GetImageForDisplay()), 'X'); }, 'A'},
        {"copy", [](auto& list) { EXPECT_EQ(list.Letters(), "XB"); }, 'A'},
        {"second edit", [](auto& list) { list.Edit(0, 'Y'); }, 'A'},
        {"collection", [](auto& list) { list.CollectMemory(Collection::Urgent); }, 'A'},
        {"reader", [](auto& list) { EXPECT_EQ(Read(list.GetImage(0)), 'X'); }, 'X'},
        {"edit of another", [](auto& list) { list.Edit(1, 'Y'); }, 'X'},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TestList list("AB");
        list.AllowCacheFiles();
        list.Edit(0, 'X');
        test.between(list);
        const CCachedImagePtr image = list.GetImage(0);
        image->RevertEdit();
        // The width of a letter's picture is the code of the letter, so this checks that the
        // header is reverted together with the pixels.
        EXPECT_EQ(image->GetImageHeader().biWidth, test.afterRevert);
        EXPECT_EQ(Read(image), test.afterRevert);
        EXPECT_EQ(image->IsModified(), test.afterRevert == 'X');
    }
}

TEST(CachedImage, ChangesWithinOneMillisecondHaveTimestampsOfTheirOwn) {
    TestList list("A");
    const CCachedImagePtr image = list.GetImage(0);
    CCachedImageforEdit editor(image);
    ASSERT_TRUE(editor.GetImage());
    // A hundred changes take far less time than a hundred ticks of a millisecond clock. Timestamps
    // copied from the clock would repeat, yet each must be greater than the last.
    for (int change = 0; change < 100; ++change) {
        const int64_t before = image->Timestamp();
        editor.UpdateEditedImage();
        ASSERT_GT(image->Timestamp(), before);
    }
}

TEST(CachedImage, AnEditorThatGivesUpLeavesNoTrace) {
    TestList list("A");
    const CCachedImagePtr image = list.GetImage(0);
    const int64_t timestamp = image->Timestamp();
    {
        CCachedImageforEdit editor(image);
        // Changes a byte of the editor's picture, but `UpdateEditedImage` is not called, so the
        // change ends with the editor.
        editor.GetImage()->end()[-9] ^= 0xFF;
    }
    EXPECT_FALSE(image->IsModified());
    EXPECT_EQ(image->Timestamp(), timestamp);
    EXPECT_EQ(Read(image), 'A');
}

TEST(CachedImage, AReaderKeepsItsPixelsWhateverHappensToTheImage) {
    TestList list("A");
    list.AllowCacheFiles();
    // Four holders are created in turn, each at another state of the image: before the collection,
    // with the pending edit, after the committed change, and detached from the list. They are
    // compared only at the end, when each must still have the state it was created with.
    const CCachedImageforRead original(list.GetImage(0));
    list.CollectMemory(Collection::Urgent);
    list.Edit(0, 'X');
    // `Keep` reads the edited pixels without committing them.
    const CCachedImageforRead edited(list.GetImage(0), PendingEdit::Keep);
    {
        CCachedImageforEdit editor(list.GetImage(0));
        editor.GetImage()->end()[-9] ^= 0xFF;
        EXPECT_TRUE(editor.UpdateEditedImage());
    }
    const CCachedImageforRead committed(list.GetImage(0));
    const GlobalBlock detached = list.DetachImage(0);

    EXPECT_EQ(LetterOf(original.GetImage()), 'A');
    EXPECT_EQ(LetterOf(edited.GetImage()), 'X');
    // The byte flipped by the editor separates the detached picture from the one read before it. A
    // reader that shared its memory with the editor would show the flipped byte too.
    EXPECT_FALSE(SameDib(detached, edited.GetImage()));
    EXPECT_TRUE(SameDib(detached, committed.GetImage()));
}

TEST(CachedImage, ACacheFileLastsAsLongAsItsPixelsAreWanted) {
    TestList list;
    // With 0 the images go to disk as soon as they are added, hence two files for two letters.
    list.AllowCacheFiles(0);
    list.Add("AB");
    ASSERT_EQ(list.CacheFileCount(), 2u);

    list.ReplaceImage(1, LetterDib('X'));
    // The file of the replaced 'B' is gone, and 'X' has not brought one of its own here, so the
    // file of 'A' remains.
    EXPECT_EQ(list.CacheFileCount(), 1u);

    // This pointer outlives the list's own hold on the image, so the file must stay until it is
    // released.
    CCachedImagePtr held = list.GetImage(0);
    list.RemoveAllImages();
    EXPECT_EQ(Read(held), 'A');
    held.reset();
    EXPECT_EQ(list.CacheFileCount(), 0u);
}

TEST(CachedImage, ADamagedCacheFileIsAnErrorEverywhere) {
    TestList list;
    list.AllowCacheFiles(0);
    list.Add("A");
    const CCachedImagePtr image = list.GetImage(0);
    // Overwrites the file behind the list's back. With the pixels on disk, whatever needs them has
    // to read the noise and fail cleanly instead of giving a wrong picture.
    WriteTestFile(list.GetCacheFolder() + image->Uid() + ".bin", NoiseBytes(500));

    EXPECT_EQ(Read(image), '!');
    EXPECT_EQ(CCachedImageforEdit(image).GetImage(), nullptr);
    EXPECT_FALSE(image->GetCompressed(0)->frame);
    EXPECT_FALSE(list.CloneImageData(0));
    EXPECT_EQ(list.GetErrorCode(), ErrorCode::FileReadError);
    EXPECT_FALSE(list.DetachImage(0));
    // Detaching reports another code than cloning does for the same damaged file.
    EXPECT_EQ(list.GetErrorCode(), ErrorCode::InvalidValue);
}

TEST(CachedImage, AStandInIsFetchedForEachReadingAndNeverKept) {
    struct FetchingList : TestList {
        // The stored data is a single byte, the letter, and the picture is made from it on
        // request. The counter shows how often that happens.
        GlobalBlock TransformForRead(const GlobalBlock& data) override {
            ++fetches;
            return LetterDib(static_cast<char>(*data.data()));
        }
        int fetches = 0;
    } list;
    ASSERT_EQ(list.AddImage({GlobalBlock::CopyOf(AsBytes("A"))}, NewImageData::Opaque).value().number, 0);
    const CCachedImagePtr image = list.GetImage(0);
    {
        const CCachedImageforRead reader(image);
        // A second reader shares the picture that the first still holds, so this makes no new
        // fetch.
        EXPECT_EQ(Read(image), 'A');
        EXPECT_EQ(list.fetches, 1);
    }
    // Once the readers are gone just the one byte remains. The header is still known without a
    // fetch, since the count reaches 2 only through the last `Read`.
    EXPECT_EQ(image->GetMemorySize(), 1u);
    EXPECT_EQ(image->GetImageHeader().biWidth, 'A');
    EXPECT_EQ(Read(image), 'A');
    EXPECT_EQ(list.fetches, 2);
}

TEST(CachedImage, ShrinksForDisplayOnlyWhatIsLargerThanTheBox) {
    // The side asked for is met exactly and the other is rounded down: 1169 * 200 / 827 is 282.7
    // and becomes 282. It never falls to zero: 151 * 100 / 40000 is 0.4 and becomes 1. Some
    // pictures are larger than the box on purpose: 600 x 300 stops at 150 x 75, and 800 x 150 is
    // not shrunk at all.
    const struct {
        SIZE image, box, shown;
    } cases[] = {
        {{800, 200}, {400, 400}, {400, 100}},
        {{800, 200}, {kNoSizeLimit, 50}, {200, 50}},
        {{600, 300}, {10, 10}, {150, 75}},
        {{800, 150}, {400, 400}, {800, 150}},
        {{200, 200}, {INT32_MAX, kNoSizeLimit}, {200, 200}},
        // The side asked for comes whole, whatever the scale's rounding would make of it.
        {{827, 1169}, {200, kNoSizeLimit}, {200, 282}},
        {{827, 1169}, {201, kNoSizeLimit}, {201, 284}},
        {{827, 1169}, {300, kNoSizeLimit}, {300, 424}},
        {{827, 1169}, {kNoSizeLimit, 200}, {141, 200}},
        {{1169, 827}, {kNoSizeLimit, 200}, {282, 200}},
        {{827, 1169}, {200, 2000}, {200, 282}},
        {{827, 1169}, {2000, 300}, {212, 300}},
        {{1700, 2200}, {1000, kNoSizeLimit}, {1000, 1294}},
        {{2000, 151}, {100, kNoSizeLimit}, {100, 7}},
        {{40000, 151}, {100, kNoSizeLimit}, {100, 1}},
    };
    for (const auto& [size, box, shown] : cases) {
        TestList list;
        // Scaling plain white gives plain white, so the comparison depends on the size alone.
        list.AddImage({MakeSolidDib(size.cx, size.cy, kWhite)});
        const SharedDib dib = list.GetImage(0)->GetImageForDisplay(box.cx, box.cy);
        ASSERT_TRUE(dib) << size.cx << "x" << size.cy << " in " << box.cx << "x" << box.cy;
        EXPECT_TRUE(SamePicture(*dib, MakeSolidDib(shown.cx, shown.cy, kWhite)))
            << size.cx << "x" << size.cy << " in " << box.cx << "x" << box.cy;
    }
}

}  // namespace
