/*
 * Checks that a memory stream returns what was written to it, and refuses writes when it wraps
 * foreign bytes.
 */
#include "imageio/memory_stream.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryStream, ReadsBackWhatWasWritten) {
    const auto stream = CMemoryStream::Create();
    ASSERT_EQ(stream->Write("abcdef", 6, nullptr), S_OK);
    ULARGE_INTEGER position{};
    ASSERT_EQ(stream->Seek({.QuadPart = -2}, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 4u);
    // Valid origins are 0 to 2, so 3 is the first invalid one.
    EXPECT_EQ(stream->Seek({}, 3, nullptr), STG_E_INVALIDFUNCTION);

    char tail[8] = {};
    ULONG read = 0;
    // Fewer bytes than requested still count as success.
    ASSERT_EQ(stream->Read(tail, sizeof tail, &read), S_OK);
    EXPECT_EQ(std::string(tail, read), "ef");
}

TEST(MemoryStream, DoesNotPretendToWriteIntoBorrowedBytes) {
    const auto stream = CMemoryStream::Create(CMemBuffer(AsBytes("abc")));
    EXPECT_TRUE(FAILED(stream->Write("x", 1, nullptr)));
}

}  // namespace
