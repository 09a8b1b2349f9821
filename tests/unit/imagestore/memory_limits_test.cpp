#include <future>
#include <thread>

#include "test_list.h"

namespace {

// For each image, 'd' when it is on disk and 'm' when it is in memory.
std::string Whereabouts(TestList& list) {
    std::string places;
    for (const int32_t number : list.GetImageIdList()) {
        places += list.GetImage(number)->IsOnDisk() ? 'd' : 'm';
    }
    return places;
}

TEST(MemoryLimit, PagesSpillToEncryptedFilesAndComeBackIdentical) {
    TestList list;
    list.memoryUsed.reset();
    list.AllowCacheFiles(1);
    list.EnableCollector();
    const int depths[] = {1, 4, 8, 24};
    for (const int depth : depths) {
        list.AddImage({MakeNoiseDib(701, 600, depth)});
    }

    EXPECT_EQ(Whereabouts(list), "dddd");
    for (int32_t index = 0; const int depth : depths) {
        const CCachedImagePtr image = list.GetImage(index++);
        const GlobalBlock page = MakeNoiseDib(701, 600, depth);
        EXPECT_TRUE(SameDib(*image->GetImageForRead(), page));
        EXPECT_EQ(image->GetMemorySize(), 0u);

        // Noise does not compress, so only the cipher can have hidden it.
        const std::string file = ReadTestFile(list.GetCacheFolder() + image->Uid() + ".bin");
        EXPECT_EQ(file.find(AsText(ViewOf(page).Bits().last(64).first(32))), std::string::npos);
    }
}

TEST(MemoryLimit, WithoutCacheFilesANewImageIsRefused) {
    TestList list("A");
    list.SetBufferMemoryLimit(1);
    list.memoryUsed = kMebibyte - 100;
    EXPECT_EQ(list.AddImage({LetterDib('B')}), std::nullopt);
    EXPECT_EQ(list.GetErrorCode(), ErrorCode::MemoryLimitExceeded);
    list.CollectMemory(Collection::Urgent);
    EXPECT_EQ(Whereabouts(list), "m");

    list.SetMaxImagesInBuffer(1);
    list.Add("C");
    EXPECT_EQ(list.Letters(), "C");
}

TEST(MemoryLimit, APassReleasesTheOldestImagesAndNoMoreThanItMust) {
    const struct {
        Collection collection;
        uint64_t usedMebibytes;
        std::string_view after;
    } cases[] = {
        {Collection::Normal, 4, "mmmmmm"},
        {Collection::Normal, 6, "ddmmmm"},  // 30 % of the limit
        {Collection::Normal, 8, "dddddm"},  // and the excess
        {Collection::Urgent, 0, "dddddd"},
    };
    for (const auto& test : cases) {
        TestList list;
        list.AllowCacheFiles(5);
        for (size_t i = 0; i < test.after.size(); ++i) {
            list.AddImage({NewTestDib(1024, 1024, 8).block});
        }
        list.memoryUsed = test.usedMebibytes * kMebibyte;
        list.CollectMemory(test.collection);
        EXPECT_EQ(Whereabouts(list), test.after);
    }
}

TEST(MemoryLimit, ImagesThatCannotBeWrittenStayInMemory) {
    TestList list("ABC");
    list.AllowCacheFiles();
    list.diskFull = true;
    list.CollectMemory(Collection::Urgent);
    EXPECT_THAT(list.events, testing::ElementsAre("disk full"));
    EXPECT_EQ(Whereabouts(list), "mmm");

    list.diskFull = false;
    ASSERT_TRUE(CreateFolderPath(list.GetCacheFolder() + list.GetImage(1)->Uid() + ".bin"));
    list.CollectMemory(Collection::Urgent);
    EXPECT_EQ(Whereabouts(list), "dmd");
    EXPECT_EQ(list.Letters(), "ABC");
}

TEST(Collector, WorksOnItsOwnThreadAndPassesOverABusyImage) {
    TestList list("ABC");
    std::promise<std::thread::id> reachedLast;
    list.beforeCompressing = [&](const GlobalBlock& dib) {
        if (LetterOf(dib) == 'C') reachedLast.set_value(std::this_thread::get_id());
        return true;
    };
    list.AllowCacheFiles();
    list.EnableCollector();
    {
        CCachedImageforEdit editor(list.GetImage(1));
        ASSERT_TRUE(editor.GetImage());
        list.CollectMemory(Collection::Urgent);
        EXPECT_NE(reachedLast.get_future().get(), std::this_thread::get_id());
        list.StopCollector();
    }
    list.CollectMemory(Collection::Urgent);
    EXPECT_EQ(Whereabouts(list), "dmd");
}

// Decoding asks the list for room under the record's lock, while the others come to the record from the list.
TEST(Collector, ReadersEditorsAndTheCollectorShareAListUnderPressure) {
    struct QuietList : TestList {
        void OnBitmapChanged(const BitmapChange&) override {}
        void OnBitmapChangedEx(const std::string&) override {}
    } list;
    list.AllowCacheFiles(0);
    list.EnableCollector();
    list.Add("ABCD");
    list.SetMaxImagesInBuffer(4);

    const std::function<void(int32_t)> chores[] = {
        [&](int32_t index) { EXPECT_NE(LetterOf(*list.GetImage(index)->GetImageForRead()), '?'); },
        [&](int32_t index) { EXPECT_NE(LetterOf(list.CloneImageData(index)), '?'); },
        [&](int32_t index) { EXPECT_TRUE(list.ReplaceImage(index, LetterDib('R'))); },
        [&](int32_t index) { list.Edit(index, 'E'); },
        [&](int32_t index) { list.Edit(3 - index, 'F'); },
        [&](int32_t index) { EXPECT_TRUE(list.MoveImage(index, list.Add("N"))); },
    };
    std::vector<std::jthread> threads;
    for (const auto& chore : chores) {
        threads.emplace_back([&chore] {
            for (int32_t round = 0; round < 100; ++round) {
                chore(round % 4);
            }
        });
    }
    threads.clear();
    list.StopCollector();
    list.RemoveAllImages();
    EXPECT_EQ(list.CacheFileCount(), 0u);
}

}  // namespace
