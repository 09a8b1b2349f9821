/*
 * Tests what holds for the image class as a whole: how it treats bad input, who owns the block,
 * and what remains after a failure or a cancellation. One table of operations is run against
 * missing, truncated and read-only blocks, so a new operation needs just an entry there to be
 * covered by those tests. The other tests follow a borrowed block until it is let go, and check
 * that a refused call leaves the picture as it was. The last two cover the viewer's grid and its
 * list of selected images.
 */
#include <climits>
#include <cmath>
#include <map>

#include "imaging/image_viewer.h"
#include "pictures.h"

namespace {

// Must lie inside the 9 by 7 pictures below, since the operations that use it are expected to
// succeed on them.
constexpr RECT kCorner{1, 1, 6, 5};

// Each entry returns true on success, so calls that return a block, an optional or a number are
// turned into a bool. The arguments have to work at each depth in kDepths, as the read-only test
// expects success at all of them.
const std::map<std::string, bool (*)(CImage&)> kOperations = {
    {"Brightness", [](CImage& image) { return image.Brightness(100); }},
    {"ChangeBitDepth", [](CImage& image) { return image.ChangeBitDepth(4, true); }},
    {"Contrast", [](CImage& image) { return image.Contrast(100); }},
    {"CopyRect", [](CImage& image) { return !image.CopyRect(kCorner).empty(); }},
    {"Crop", [](CImage& image) { return image.Crop(kCorner); }},
    {"Detach", [](CImage& image) { return !image.Detach().empty(); }},
    {"DrawText", [](CImage& image) { return image.DrawText(0, 0, L"x", {.opacity = 1}); }},
    {"Erase", [](CImage& image) { return image.Erase(kCorner, kRed); }},
    {"Filter", [](CImage& image) { return image.Filter(kSmoothingKernel); }},
    {"Flip", [](CImage& image) { return image.Flip(); }},
    {"GetBitsSize", [](CImage& image) { return image.GetBitsSize() > 0; }},
    {"GetBoundingRect", [](CImage& image) { return image.GetBoundingRect(kRed).has_value(); }},
    {"GetContentRect", [](CImage& image) { return image.GetContentRect(200).has_value(); }},
    {"GetNoiseLevel", [](CImage& image) { return image.GetNoiseLevel(kWholeImage) > 0; }},
    {"GrayScale", [](CImage& image) { return image.GrayScale(); }},
    {"Mirror", [](CImage& image) { return image.Mirror(); }},
    {"Negative", [](CImage& image) { return image.Negative(); }},
    {"Resample", [](CImage& image) { return image.Resample(4, 3, ResampleMode::Bilinear); }},
    {"ResizeCanvas", [](CImage& image) { return image.ResizeCanvas(20, 3, kRed); }},
    {"Rotate", [](CImage& image) { return image.Rotate(30, {}, false); }},
    {"RotateLeft", [](CImage& image) { return image.RotateLeft(); }},
    {"RotateRight", [](CImage& image) { return image.RotateRight(); }},
    {"SetDPI", [](CImage& image) { return image.SetDPI(100, 100, false, Interpolation::Bilinear); }},
    {"Threshold", [](CImage& image) { return image.Threshold(kCorner, 128); }},
};

TEST(Image, EveryOperationRefusesAMissingOrMalformedDib) {
    const GlobalBlock dib = MakeNoiseDib(9, 7);
    for (const auto& [name, operation] : kOperations) {
        CImage missing;
        EXPECT_FALSE(operation(missing)) << name;
        EXPECT_EQ(missing.GetErrorCode(), ImageError::NoImage) << name;

        // One byte short is enough to make the block invalid, and the error differs from that of
        // an image that holds nothing.
        CImage truncated(CImage::ReadOnly{dib.bytes().first(dib.size() - 1)});
        EXPECT_FALSE(operation(truncated)) << name;
        EXPECT_EQ(truncated.GetErrorCode(), ImageError::InvalidDib) << name;
    }
}

TEST(Image, NoOperationWritesToAReadOnlyBlock) {
    for (const int depth : kDepths) {
        const GlobalBlock dib = MakeNoiseDib(9, 7, depth);
        for (const auto& [name, operation] : kOperations) {
            CImage image(CImage::ReadOnly{dib});
            EXPECT_TRUE(operation(image)) << name << " at " << depth;
            // The comparison is with a newly made picture, which relies on MakeNoiseDib giving the
            // same pixels for the same arguments. It runs after each operation, so a stray write
            // is reported under the name of its cause.
            EXPECT_TRUE(SameDib(dib, MakeNoiseDib(9, 7, depth))) << name << " at " << depth;
        }
    }
}

TEST(Image, ABorrowedBlockIsEditedInPlaceOrLetGo) {
    GlobalBlock dib = MakeGrays({{10, 20}});
    CImage image(CImage::InPlace{dib});
    // Negative can work on the pixels where they are, and a crop to the whole image has nothing to
    // move, so neither gives up the borrowed block.
    ASSERT_TRUE(image.Negative() && image.Crop(kWholeImage));
    EXPECT_TRUE(image.IsBorrowed());

    ASSERT_TRUE(image.Mirror());
    EXPECT_FALSE(image.IsBorrowed());
    // The caller's block keeps the negative, 255 - 10 = 245 and 255 - 20 = 235, while the mirrored
    // order exists just in the image's own block.
    EXPECT_TRUE(SamePicture(dib, MakeGrays({{245, 235}})));

    // The address is taken before Detach to show that the block itself is handed over without a
    // copy. Afterwards the image is empty.
    const uint8_t* address = image.Dib().Bytes().data();
    const GlobalBlock result = image.Detach();
    EXPECT_EQ(result.data(), address);
    EXPECT_TRUE(SamePicture(result, MakeGrays({{235, 245}})));
    EXPECT_FALSE(image.IsValid());
}

TEST(Image, WildArgumentsFailAndLeaveTheImage) {
    // A false result does not imply an error code: a size of 0, a turn by 45 in RotateMultipleOf90
    // and the depths 16 and 32 are declined with None. GetBitsSize reports failure as -1, which
    // the lambdas turn into false.
    const std::pair<bool (*)(CImage&), ImageError> cases[] = {
        {[](CImage& image) { return image.Brightness(NAN); }, ImageError::BadArgument},
        {[](CImage& image) { return image.Contrast(NAN); }, ImageError::BadArgument},
        {[](CImage& image) { return image.Rotate(NAN, {}, false); }, ImageError::BadArgument},
        {[](CImage& image) { return image.Rotate(INFINITY, {}, true); }, ImageError::BadArgument},
        {[](CImage& image) { return image.RotateMultipleOf90(45); }, ImageError::None},
        {[](CImage& image) { return image.Resample(0, 5, ResampleMode::Nearest); }, ImageError::None},
        {[](CImage& image) { return image.Resample(-2, 5, ResampleMode::Nearest); }, ImageError::BadArgument},
        {[](CImage& image) { return image.Resample(INT_MAX, 5, ResampleMode::Nearest); }, ImageError::BadArgument},
        {[](CImage& image) { return image.SetDPI(0, 300, true, Interpolation::Nearest); }, ImageError::BadArgument},
        {[](CImage& image) { return image.SetDPI(INT_MAX, INT_MAX, true, Interpolation::Nearest); },
         ImageError::BadArgument},
        {[](CImage& image) { return image.SetDPI(150, 150, true, Interpolation{6}); }, ImageError::BadArgument},
        {[](CImage& image) { return image.ResizeCanvas(0, -1, kRed); }, ImageError::BadArgument},
        {[](CImage& image) {
             return image.Crop({20, 20, INT_MAX, INT_MAX});
         },
         ImageError::BadArgument},
        {[](CImage& image) {
             return image.CheckRect({5, 5, 5, 20});
         },
         ImageError::EmptyRect},
        {[](CImage& image) { return image.ChangeBitDepth(16); }, ImageError::None},
        {[](CImage& image) { return image.ChangeBitDepth(32); }, ImageError::None},
        {[](CImage& image) { return image.GetBitsSize(-1, 5) != -1; }, ImageError::BadArgument},
        {[](CImage& image) { return image.GetBitsSize(INT_MAX, INT_MAX) != -1; }, ImageError::TooLarge},
    };
    const GlobalBlock original = MakeNoiseDib(9, 7);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A new copy for each case keeps an error or a change from one call out of the next.
        CImage image(original.Clone());
        EXPECT_FALSE(cases[i].first(image)) << i;
        EXPECT_EQ(image.GetErrorCode(), cases[i].second) << i;
        EXPECT_TRUE(SameDib(image.Dib(), ViewOf(original))) << i;
    }
}

// A line of 40,000 pixels turned by 45 degrees needs a frame of 28,285 pixels a side: 2.4 GB.
TEST(Image, ATurnIsRefusedByTheSizeOfItsFrame) {
    const GlobalBlock line = MakeNoiseDib(40000, 2);
    CImage image(line.Clone());
    // 3 * 28,285 * 28,285 bytes exceed the 2,147,483,647 that a signed 32-bit size can hold. With
    // the size kept, the same turn needs just 40,000 by 2 pixels and succeeds.
    EXPECT_FALSE(image.Rotate(45, {}, false));
    EXPECT_EQ(image.GetErrorCode(), ImageError::BadArgument);
    EXPECT_TRUE(SameDib(image.Dib(), ViewOf(line)));
    EXPECT_TRUE(image.Rotate(45, {}, true));
}

TEST(Image, CancellingMidwayLeavesTheImage) {
    struct Impatient : CImage {
        using CImage::CImage;
        void OnProgress(int percent) override {
            // Waiting for a percentage above zero means that part of the work is done when the
            // cancellation comes. Flip must then not have touched the visible picture.
            if (percent > 0) Cancel();
        }
    };
    const GlobalBlock original = MakeNoiseDib(4, 200);
    Impatient image(original.Clone());
    EXPECT_FALSE(image.Flip());
    EXPECT_EQ(image.GetErrorCode(), ImageError::Cancelled);
    EXPECT_TRUE(SameDib(image.Dib(), ViewOf(original)));
}

TEST(Viewer, CountsBelowOneKeepTheModeOrMeanSingle) {
    // Starting from 5 by 6, a row count of -1 means one row, and a column count below 1 keeps the
    // 5. The pair -1, -1 is the exception and gives a single image, whereas -5, -1 keeps its
    // columns.
    const std::tuple<int16_t, int16_t, ViewMode> cases[] = {
        {3, -1, {3, 1}}, {-1, -1, {1, 1}}, {0, 4, {5, 4}}, {-1, 2, {5, 2}}, {-5, -1, {5, 1}}};
    for (const auto& [columns, rows, expected] : cases) {
        CImageViewer viewer;
        viewer.SetViewMode(5, 6);
        viewer.SetViewMode(columns, rows);
        EXPECT_EQ(viewer.GetViewMode(), expected) << columns << " x " << rows;
    }
}

TEST(Viewer, SelectionEntriesReturnUntilTheReserveIsOutgrown) {
    CImageViewer viewer;
    EXPECT_EQ(viewer.GetSelectedImageIndex(0), -1);
    viewer.SetSelectedImagesCount(3);
    EXPECT_TRUE(viewer.SetSelectedImageIndex(2, 7));
    EXPECT_FALSE(viewer.SetSelectedImageIndex(3, 7));
    EXPECT_FALSE(viewer.SetSelectedImageIndex(-1, 7));

    // The order matters. Entry 2 is hidden while the count is 1 and comes back as 7 when the count
    // grows to 4; growing to 5 exceeds the reserve, and the entry starts again at 0.
    for (const auto& [regrownCount, entry] : {std::pair{4, 7}, {5, 0}}) {
        viewer.SetSelectedImagesCount(1);
        EXPECT_EQ(viewer.GetSelectedImageIndex(2), -1);
        viewer.SetSelectedImagesCount(regrownCount);
        EXPECT_EQ(viewer.GetSelectedImageIndex(2), entry);
    }
}

}  // namespace
