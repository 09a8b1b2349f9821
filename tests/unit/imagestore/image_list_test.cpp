#include "foundation/files.h"
#include "test_list.h"

using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

TEST(ImageList, PlacesNewImagesByModeAndCapacity) {
    const struct {
        bool append;
        int32_t capacity;
        std::string_view before;
        int32_t current;
        std::string_view added;
        std::string_view after;
    } cases[] = {
        {true, 9, "ABC", 0, "X", "ABC[X]"}, {true, 3, "ABC", 2, "X", "[X]BC"},  {true, 3, "ABC", 0, "XYZ", "[Z]XY"},
        {true, 1, "A", 0, "XY", "[Y]"},     {false, 9, "", 0, "X", "[X]"},      {false, 9, "ABC", 1, "XY", "A[Y]XBC"},
        {false, 3, "ABC", 0, "X", "[X]AB"}, {false, 3, "ABC", 2, "X", "AB[X]"},
    };
    for (const auto& test : cases) {
        TestList list(test.before);
        list.SetMaxImagesInBuffer(test.capacity);
        list.SetCurrentImage(test.current);
        list.SetIfAppendImage(test.append);
        const int32_t number = list.Add(test.added);
        EXPECT_EQ(list.Layout(), test.after);
        EXPECT_EQ(number, list.GetCurrentImageIndex());
    }
}

struct Operation {
    const char* name;
    std::function<bool(TestList&)> run;
};

TEST(ImageList, KeepsOrderCurrentImageAndIdsInStep) {
    const std::pair<Operation, std::string_view> cases[] = {
        {{"remove before", [](auto& list) { return list.RemoveImage(0, true); }}, "BC[D]E"},
        {{"remove after", [](auto& list) { return list.RemoveImage(4, true); }}, "AB[C]D"},
        {{"remove last", [](auto& list) { return list.SetCurrentImage(4) && list.RemoveImage(4, true); }}, "ABC[D]"},
        {{"move up", [](auto& list) { return list.MoveImage(0, 3); }}, "B[C]DAE"},
        {{"move down", [](auto& list) { return list.MoveImage(4, 1); }}, "AEB[C]D"},
        {{"switch", [](auto& list) { return list.SwitchImage(2, 0); }}, "[C]BADE"},
        {{"shrink", [](auto& list) { return list.SetMaxImagesInBuffer(2); }}, "A[B]"},
        {{"replace", [](auto& list) { return list.ReplaceImage(1, LetterDib('X')); }}, "AX[C]DE"},
        {{"detach", [](auto& list) { return LetterOf(list.DetachImage(1)) == 'B'; }}, "AC[D]E"},
    };
    for (const auto& [operation, after] : cases) {
        SCOPED_TRACE(operation.name);
        TestList list("ABCDE");
        list.SetCurrentImage(2);
        EXPECT_TRUE(operation.run(list));
        EXPECT_EQ(list.Layout(), after);
        for (const int32_t index : list.GetImageIdList()) {
            EXPECT_EQ(list.IndexOfImageId(list.FindImageIdByUid(list.GetImage(index)->Uid())), index);
        }
    }
}

TEST(ImageList, RefusesBadArgumentsWithoutAChange) {
    const std::pair<Operation, ErrorCode> cases[] = {
        {{"get", [](auto& list) { return list.GetImage(-1) != nullptr; }}, ErrorCode::InvalidIndex},
        {{"remove", [](auto& list) { return list.RemoveImage(2, true); }}, ErrorCode::InvalidIndex},
        {{"move", [](auto& list) { return list.MoveImage(0, 2); }}, ErrorCode::InvalidIndex},
        {{"switch", [](auto& list) { return list.SwitchImage(-1, 0); }}, ErrorCode::InvalidIndex},
        {{"current", [](auto& list) { return list.SetCurrentImage(2); }}, ErrorCode::InvalidIndex},
        {{"no capacity", [](auto& list) { return list.SetMaxImagesInBuffer(0); }}, ErrorCode::ValueOutOfRange},
        {{"huge capacity", [](auto& list) { return list.SetMaxImagesInBuffer(32768); }}, ErrorCode::ValueOutOfRange},
        {{"add nothing", [](auto& list) { return list.AddImage({}).has_value(); }}, ErrorCode::ValueOutOfRange},
        {{"unknown uid", [](auto& list) { return list.FindImageIdByUid("0") != kNoImage; }},
         ErrorCode::ValueOutOfRange},
        {{"replace by no DIB", [](auto& list) { return list.ReplaceImage(0, GlobalBlock::AllocateZeroed(99)); }},
         ErrorCode::InvalidValue},
    };
    for (const auto& [operation, error] : cases) {
        SCOPED_TRACE(operation.name);
        TestList list("AB");
        EXPECT_FALSE(operation.run(list));
        EXPECT_EQ(list.GetErrorCode(), error);
        EXPECT_EQ(list.Layout(), "A[B]");
        EXPECT_THAT(list.events, IsEmpty());
    }
}

TEST(ImageList, NumbersImagesByIdInIdMode) {
    TestList list;
    EXPECT_FALSE(list.GetImage(0));
    EXPECT_EQ(list.GetErrorCode(), ErrorCode::NoImage);
    list.SetImageIdMode(true);
    EXPECT_FALSE(list.GetImage(0));
    EXPECT_EQ(list.GetErrorCode(), ErrorCode::InvalidIndex);

    const int32_t a = list.Add("A");
    const int32_t c = list.Add("BC");
    EXPECT_THAT(list.events.back(),
                testing::HasSubstr(FormatString(R"("id":%d,"uid":"%s")", c, list.GetImage(c)->Uid().c_str())));
    ASSERT_TRUE(list.RemoveImage(a + 1, false));
    ASSERT_TRUE(list.MoveImage(1, 0));

    const ImageListState state = list.GetImageListState();
    EXPECT_EQ(state.numbers, FormatString("%d,%d", c, a));
    EXPECT_EQ(state.current, c);
    EXPECT_EQ(list.IndexFromImageId(a), 1);
    EXPECT_EQ(list.IndexFromImageId(a + 1), kNoImage);
    EXPECT_EQ(list.Layout(), "[C]A");
}

// Another thread may change the list between the placing of a new image and the add's answer, as a listener does here.
TEST(ImageList, AnAddAnswersTheIdOfItsOwnImageWhateverChangedMeanwhile) {
    class MeddledList : public TestList {
    public:
        explicit MeddledList(std::function<void(TestList&)> meddle) : TestList("AB"), m_meddle(std::move(meddle)) {
            SetIfAppendImage(false);
        }

        void OnBitmapChanged(const BitmapChange& change) override {
            TestList::OnBitmapChanged(change);
            if (m_meddle) std::exchange(m_meddle, nullptr)(*this);
        }

    private:
        std::function<void(TestList&)> m_meddle;
    };
    const std::pair<const char*, std::function<void(TestList&)>> cases[] = {
        {"an insert", [](TestList& list) { list.Add("Y"); }},
        {"a removal", [](TestList& list) { list.RemoveImage(0, false); }},
    };
    for (const auto& [name, meddle] : cases) {
        SCOPED_TRACE(name);
        MeddledList list(meddle);
        const AddedImage added = list.AddImage({LetterDib('X')}).value();
        EXPECT_EQ(added.number, 1);
        EXPECT_EQ(LetterOf(list.CloneImageData(list.IndexOfImageId(added.id))), 'X') << list.Layout();
    }
}

std::string Event(int type, int count, int current, const std::string& images) {
    return FormatString(R"({"consumeType":-1,"count":%d,"curImageId":%d,"images":%s,"type":%d})", count, current,
                        images.c_str(), type);
}

std::string EntryOfX(int id) {
    return FormatString(R"([{"depth":24,"height":4,"id":%d,"width":88,"xdpi":300,"ydpi":300}])", id);
}

TEST(ImageList, AnnouncesEachChangeAsPagesExpectIt) {
    TestList list("ABC");
    const int32_t idOfA = list.GetImage(0)->Id();
    const auto expectEvents = [&](const std::vector<std::string>& expected) {
        EXPECT_THAT(std::exchange(list.events, {}), ElementsAreArray(expected));
    };

    list.SetMaxImagesInBuffer(3);
    list.SetCurrentImage(2);
    expectEvents({});
    list.SetCurrentImage(1);
    expectEvents({"type 5: 2, current 1 of 3", Event(5, 3, 1, FormatString(R"([{"id":%d}])", idOfA + 2))});
    list.Add("X");
    expectEvents({"type 3: 2, current 1 of 3", Event(3, 3, 1, R"([{"id":2}])"),  //
                  "type 1: 2, current 2 of 3", Event(1, 3, 2, EntryOfX(2))});
    list.OnImageChanged(2);
    expectEvents({"type 4: 2, current 2 of 3", Event(4, 3, 2, EntryOfX(2))});
    list.ReplaceImage(0, LetterDib('X'));
    expectEvents({FormatString("type 4: %d, current 2 of 3", idOfA), Event(4, 3, 2, EntryOfX(idOfA))});
    list.SwitchImage(0, 2);
    list.MoveImage(0, 1);
    expectEvents({"type 5: 0 2, current 0 of 3", "type 5: 0, current 1 of 3"});
    list.SetMaxImagesInBuffer(2);
    expectEvents({"type 3: 2, current 1 of 2", Event(3, 2, 1, FormatString(R"([{"id":%d}])", idOfA))});
    list.RemoveImage(1, true);
    expectEvents({"type 3: 1, current 0 of 1", Event(3, 1, 0, R"([{"id":1}])")});
    list.SetIfAppendImage(false);
    list.Add("X");
    expectEvents({"type 2: 0, current 0 of 2", Event(2, 2, 0, EntryOfX(0))});
    list.RemoveAllImages();
    list.RemoveAllImages();
    expectEvents({"type 3: -1, current -1 of 0", Event(3, 0, -1, "null")});
}

// Takes 'T', refuses 'R', turns 'P' into 'Q' and 'Q' into 'Z', and keeps what it is told of new images.
class HookedList : public TestList {
public:
    bool OnBeforeAddImage(SNewImage& image) override { return LetterOf(image.data) != 'T'; }

    bool PreprocessNewImage(GlobalBlock& dib, uint32_t /*flags*/) override {
        if (LetterOf(dib) == 'P') dib = LetterDib('Q');
        return true;
    }

    bool ConvertTo24BitBmp(GlobalBlock& dib) override {
        if (LetterOf(dib) == 'Q') dib = LetterDib('Z');
        return (LetterOf(dib) != 'R' && LetterOf(dib) != '?') || Fail(ErrorCode::FormatNotSupported);
    }

    void OnBufferChanged(const GlobalBlock* dib, BufferChange /*kind*/, uint32_t /*sourceKind*/) override {
        if (dib) forwarded = dib->Clone();
    }

    GlobalBlock forwarded;
};

TEST(ImageList, LetsItsOwnerTakeRefuseAndConvertNewImages) {
    HookedList list;
    list.AllowCacheFiles(0);
    EXPECT_EQ(list.AddImage({LetterDib('T')}).value().number, kNoImage);
    EXPECT_EQ(list.AddImage({LetterDib('R')}), std::nullopt);
    EXPECT_EQ(list.GetErrorCode(), ErrorCode::FormatNotSupported);

    // Neither the error above nor the cache file may get in the way.
    EXPECT_EQ(list.AddImage({LetterDib('P')}).value().number, 0);
    EXPECT_EQ(list.GetErrorCode(), ErrorCode::Success);
    EXPECT_TRUE(list.GetImage(0)->IsOnDisk());
    EXPECT_EQ(LetterOf(list.forwarded), 'Z');
    EXPECT_EQ(list.Letters(), "Z");
}

TEST(ImageList, PassesACompressedTransferOnUntouched) {
    HookedList list;
    const std::string jpeg = "\xFF\xD8\xFF\xE0" + NoiseBytes(200);
    EXPECT_EQ(list.OnBitmapAcquired({GlobalBlock::CopyOf(AsBytes(jpeg))}), 0);
    EXPECT_EQ(AsText(list.forwarded), jpeg);
    EXPECT_FALSE(CCachedImageforRead(list.GetImage(0)));
}

void LoadFromSource(TestList& list, std::string_view letters, const std::string& path, size_t totalPage) {
    list.ClearNewImageList();
    for (const char& letter : letters) {
        list.AddNewImageIndex(list.Add({&letter, 1}));
    }
    Json::Value sources;
    sources[0]["source"] = path;
    sources[0]["totalPage"] = totalPage;
    sources[0]["password"] = "";
    list.BuildNewImagesSourceInfo(SerializeJson(sources));
}

// For each image, its page in the source file, or '-'.
std::string SourcePages(TestList& list) {
    std::string pages;
    const Json::Value entries = ParseJsonString(list.BuildImagesSourceJson(list.GetImageIdList())).value();
    for (const Json::Value& entry : entries) {
        pages += entry["source"].get("index", "-").asString();
    }
    return pages;
}

TEST(SideData, SourcesFollowTheirImagesAndTheFileGoesWithTheLast) {
    const TempFolder folder;
    const std::string source = folder.Write("kept.pdf", "pdf");
    TestList list("X");
    list.SetIfAppendImage(false);
    LoadFromSource(list, "ABC", source, 3);
    ASSERT_EQ(list.Letters(), "CBAX");
    EXPECT_EQ(SourcePages(list), "210-");

    list.RemoveImage(0, false);
    list.MoveImage(2, 0);
    EXPECT_EQ(SourcePages(list), "-10");
    list.Edit(1, 'Y');
    EXPECT_EQ(SourcePages(list), "--0");

    list.SetMaxImagesInBuffer(2);
    EXPECT_TRUE(IsExistingFile(source));
    list.Add("Z");  // pushes the last of them out
    EXPECT_FALSE(IsExistingFile(source));
}

TEST(SideData, SourcesThatDoNotAccountForTheLoadAreIgnored) {
    const TempFolder folder;
    const std::string source = folder.Write("kept.pdf", "pdf");
    TestList list;
    LoadFromSource(list, "AB", source, 3);
    for (const char* json : {R"([{"source":"a","totalPage":2}])", R"([{"source":7,"totalPage":2,"password":""}])",
                             R"([{"source":"a","totalPage":"2","password":""}])", "[2]", "{}", ""}) {
        list.BuildNewImagesSourceInfo(json);
    }
    EXPECT_EQ(SourcePages(list), "--");
    list.RemoveAllImages();
    EXPECT_TRUE(IsExistingFile(source));
}

TEST(SideData, AnOcrResultFollowsItsImageUntilThePixelsChange) {
    const std::string result = R"({"blocks":[7,{"lines":[{"words":[{"value":"word"}]}]}]})";
    TestList list("AB");
    ASSERT_TRUE(list.SetImageOcrResult(1, result, false));
    for (const char* refused : {"words", "[]", R"({"blocks":[]})", R"({"blocks":[{"lines":[{"words":[]}]}]})",
                                R"({"blocks":[{"lines":[{"words":[{"value":5}]}]}]})"}) {
        EXPECT_FALSE(list.SetImageOcrResult(1, refused, false)) << refused;
        EXPECT_EQ(list.GetErrorCode(), ErrorCode::InvalidValue);
    }

    list.SwitchImage(0, 1);
    EXPECT_EQ(list.GetImageOcrResult(0), result);
    EXPECT_EQ(list.GetImageOcrResult(1), std::nullopt);

    list.Edit(0, 'X');
    EXPECT_EQ(list.GetImageOcrResult(0), "");
    EXPECT_FALSE(list.HasOcrResult(0));
    EXPECT_TRUE(list.SetImageOcrResult(0, "[]", true));
    EXPECT_EQ(list.GetImageOcrResult(0), std::nullopt);
}

TEST(ImageList, KnowsWhatLiesInItsCacheFolder) {
    const TestList list;
    EXPECT_TRUE(list.IsPathInCacheFolder(list.MakeCacheTempPath()));
    EXPECT_FALSE(list.IsPathInCacheFolder(list.GetCacheFolder() + "..\\elsewhere.tif"));
}

}  // namespace
