#include "foundation/compression.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include "support/temp_folder.h"

using namespace std::literals;

namespace {

const std::string kContent = NoiseBytes(5000) + std::string(5000, 'x');

TEST(Zstd, AReusedContextWritesTheOneShotFrame) {
    for (const int level : {9, 1, 3}) {
        std::string expected(ZSTD_compressBound(kContent.size()), '\0');
        expected.resize(ZSTD_compress(expected.data(), expected.size(), kContent.data(), kContent.size(), level));
        const GlobalBlock frame = CZSTDWrapper::Compress(AsBytes(kContent), level);
        EXPECT_TRUE(AsText(frame) == expected) << level;
        EXPECT_TRUE(CZSTDWrapper::DecompressToString(frame) == kContent) << level;
    }
    EXPECT_EQ(CZSTDWrapper::GetContentSize(CZSTDWrapper::Compress({}, 1)), 0u);
}

TEST(Zstd, RefusesWhatIsNotExactlyTheContent) {
    const GlobalBlock frame = CZSTDWrapper::Compress(AsBytes(kContent), 1);
    EXPECT_FALSE(CZSTDWrapper::Decompress(frame, kContent.size() - 1));
    EXPECT_FALSE(CZSTDWrapper::Decompress(frame, kContent.size() + 1));
    EXPECT_FALSE(CZSTDWrapper::Decompress(frame.bytes().first(frame.size() - 1)));
    EXPECT_TRUE(CZSTDWrapper::Decompress(frame));

    const auto frameWithoutSize = "\x28\xB5\x2F\xFD\0\0\x09\0\0x"sv;
    EXPECT_FALSE(CZSTDWrapper::GetContentSize(AsBytes(frameWithoutSize)));
    EXPECT_FALSE(CZSTDWrapper::GetContentSize(AsBytes("not a frame")));
}

TEST(Zlib, InflatesOnlyAWholeStreamThatFits) {
    std::vector<uint8_t> buffer(compressBound(kContent.size()));
    uLongf length = buffer.size();
    ASSERT_EQ(compress(buffer.data(), &length, AsBytes(kContent).data(), kContent.size()), Z_OK);
    const ByteView stream(buffer.data(), length);

    EXPECT_TRUE(AsText(CZlibWrapper::Uncompress(stream, kContent.size() + 9)) == kContent);
    EXPECT_FALSE(CZlibWrapper::Uncompress(stream, kContent.size() - 1));
    EXPECT_FALSE(CZlibWrapper::Uncompress(stream.first(length - 1), kContent.size()));
    EXPECT_FALSE(CZlibWrapper::Uncompress(stream.subspan(2), kContent.size()));
}

}  // namespace
