#include "imaging/editing/image_editor.h"

#include "listed_images.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr COLORREF kFill = RGB(200, 100, 0);
constexpr RgbQuad kFillColor = RgbQuad::FromHex(0xC86400);
constexpr RECT kPageRect{2, 3, 10, 8};
constexpr RECT kStoredRect{2, 12, 10, 17};

GlobalBlock MakePage(int bitCount = 24) {
    return MakeNoiseDib(30, 20, bitCount);
}

struct Command {
    const char* name;
    bool (*edit)(CImageEditor&);
    bool (*meaning)(CImage&);
    int bitCount = 24;
};

// clang-format off
const Command kCommands[] = {
    {"AddText", [](CImageEditor& e) { return e.AddText(1, 2, 1, L"a", {.textColor = kFill}); },
     [](CImage& i) { return i.DrawText(2, 1, L"a", {.textColor = kFill}); }},
    {"ConvertToBW", [](CImageEditor& e) { return e.ConvertToBW(1, 70); },
     [](CImage& i) { return i.GrayScale() && i.Threshold(kWholeImage, 70); }},
    {"ConvertToBW of 1 bit", [](CImageEditor& e) { return e.ConvertToBW(1, 255); },
     [](CImage& i) { return i.Erase(kWholeImage, kBlack); }, 1},
    {"automatic ConvertToBW", [](CImageEditor& e) { return e.ConvertToBW(1, -1); },
     [](CImage& i) { return i.GrayScale() && i.Threshold(kWholeImage, *i.GetAutoThreshold()); }},
    {"ConvertToGrayScale", [](CImageEditor& e) { return e.ConvertToGrayScale(1); },
     [](CImage& i) { return i.GrayScale(); }},
    {"ChangeBitDepth", [](CImageEditor& e) { return e.ChangeBitDepth(1, 4, true); },
     [](CImage& i) { return i.ChangeBitDepth(4, true); }},
    {"ChangeBitDepth to the same", [](CImageEditor& e) { return e.ChangeBitDepth(1, 24, true); },
     [](CImage&) { return true; }},
    {"ChangeBrightness of 1 bit", [](CImageEditor& e) { return e.ChangeBrightness(1, 300); },
     [](CImage& i) { return i.GrayScale() && i.Brightness(300); }, 1},
    {"ChangeContrast", [](CImageEditor& e) { return e.ChangeContrast(1, -1e300); },
     [](CImage& i) { return i.Erase(kWholeImage, RgbQuad::Gray(127)); }},
    {"Invert", [](CImageEditor& e) { return e.Invert(1); }, [](CImage& i) { return i.Negative(); }},
    {"Crop", [](CImageEditor& e) { return e.Crop(1, kPageRect); }, [](CImage& i) { return i.Crop(kStoredRect); }},
    {"Erase", [](CImageEditor& e) { return e.Erase(1, kPageRect, kFill); },
     [](CImage& i) { return i.Erase(kStoredRect, kFillColor); }},
    {"SetImageWidth", [](CImageEditor& e) { return e.SetImageWidth(1, 40, -1, kFill); },
     [](CImage& i) { return i.ResizeCanvas(40, 20, kFillColor); }},
    {"ChangeImageSize", [](CImageEditor& e) { return e.ChangeImageSize(1, 41, 9, 2); },
     [](CImage& i) { return i.Resample(41, 9, ResampleMode::BSpline); }},
    {"SetDPI", [](CImageEditor& e) { return e.SetDPI(1, 100, 200, false, 0); },
     [](CImage& i) { return i.SetDPI(100, 200, false, Interpolation::Nearest); }},
    {"resampling SetDPI", [](CImageEditor& e) { return e.SetDPI(1, 400, 500, true, 3); },
     [](CImage& i) { return i.SetDPI(400, 500, true, Interpolation::CubicB); }},
    {"Rotate", [](CImageEditor& e) { return e.Rotate(1, 10, 3, kFill, true); },
     [](CImage& i) { return i.Rotate(10, {Interpolation::CubicB, EdgeMethod::Background, kFillColor}, true); }},
    {"RotateLeft", [](CImageEditor& e) { return e.RotateLeft(1); }, [](CImage& i) { return i.RotateLeft(); }},
    {"RotateRight", [](CImageEditor& e) { return e.RotateRight(1); }, [](CImage& i) { return i.RotateRight(); }},
    {"Flip", [](CImageEditor& e) { return e.Flip(1); }, [](CImage& i) { return i.Flip(); }},
    {"Mirror", [](CImageEditor& e) { return e.Mirror(1); }, [](CImage& i) { return i.Mirror(); }},
};
// clang-format on

TEST(Editor, EachCommandEditsItsImageRevertiblyAndAnnouncesItOnce) {
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.name);
        ListedImages list;
        list.Add(MakePage());
        list.Add(MakePage(command.bitCount));
        CImage expected(MakePage(command.bitCount));
        ASSERT_TRUE(command.meaning(expected));

        CImageEditor editor(list);
        ASSERT_TRUE(command.edit(editor));
        EXPECT_TRUE(SameDib(list.Current(1), expected.Detach()));
        EXPECT_THAT(list.changed, ElementsAre(1));

        list.GetImage(1)->RevertEdit();
        EXPECT_TRUE(SameDib(list.Current(1), MakePage(command.bitCount)));
    }
}

TEST(Editor, EditsBuildOnOneAnother) {
    ListedImages list;
    list.Add(MakePage(8));
    CImageEditor editor(list);
    ASSERT_TRUE(editor.Invert(0) && editor.Mirror(0) && editor.Invert(0) && editor.Mirror(0));
    EXPECT_TRUE(SameDib(list.Current(0), MakePage(8)));
}

TEST(Editor, AFailureChangesAndAnnouncesNothing) {
    const std::pair<bool (*)(CImageEditor&), ImageError> cases[] = {
        {[](CImageEditor& editor) { return editor.Flip(7); }, ImageError::NoImage},
        {[](CImageEditor& editor) { return editor.Crop(0, kWholeImage); }, ImageError::BadArgument},
        {[](CImageEditor& editor) {
             return editor.Erase(0, {0, 21, 30, 25}, kFill);
         },
         ImageError::BadArgument},
        {[](CImageEditor& editor) { return editor.ChangeImageSize(0, 0, 5, 1); }, ImageError::None},
        {[](CImageEditor& editor) { return editor.GetImageSize(7, -1, -1) != -1; }, ImageError::NoImage},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(&entry - cases);
        ListedImages list;
        list.Add(MakePage());
        CImageEditor editor(list);
        EXPECT_FALSE(entry.first(editor));
        EXPECT_EQ(editor.GetErrorCode(), entry.second);
        EXPECT_TRUE(SameDib(list.Current(0), MakePage()));
        EXPECT_THAT(list.changed, IsEmpty());
    }
}

TEST(Editor, ReportsSizesAtTheImagesDepth) {
    ListedImages list;
    list.Add(MakePage(4));
    EXPECT_EQ(CImageEditor(list).GetImageSize(0, -1, -1), 16 * 20);
    EXPECT_EQ(CImageEditor(list).GetImageSize(0, 100'000, 100'000), 5'000'000'000);
}

}  // namespace
