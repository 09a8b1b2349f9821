#include <gmock/gmock.h>

#include "raster/raster.h"

namespace {

TEST(Raster, AnImageIsMadeOnlyAsLargeAsADibMayBe) {
    const struct {
        int64_t width;
        int64_t height;
        int bitCount;
        const char* refusal;  // none: it may be made
    } cases[] = {
        {1000, 1'073'740, 8, nullptr},                   // header, palette and rows just fit
        {1000, 1'073'741, 8, "the image is too large"},  // the rows are under 1 GiB, but not with the palette
        {8192, 32768, 32, "the image is too large"},     // the rows are 1 GiB, and then the header
        {0, 1, 24, "the image is empty"},
        {1, 1, 2, "no DIB has that depth"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.width << " x " << test.height << " x " << test.bitCount);
        if (!test.refusal) {
            EXPECT_NO_THROW(CheckRasterSize(test.width, test.height, test.bitCount));
            continue;
        }
        try {
            const NewDib made = AllocateRaster(test.width, test.height, test.bitCount);
            ADD_FAILURE() << "it was made";
        } catch (const RasterError& error) {
            EXPECT_STREQ(error.what(), test.refusal);
        }
    }
}

}  // namespace
