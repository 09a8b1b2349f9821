/*
 * Checks that EncryptDocument and DecryptDocument undo each other, and that DecryptDocument
 * refuses a file whose sizes, keys or length do not fit. One group of payloads makes the round
 * trip through both functions. Another file is built by hand, so the layout is pinned down without
 * help from the encryptor.
 */
#include "imagestore/page_file.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace {

constexpr size_t kPiece = 1024 * 1024;
// Two sizes of 4 bytes each, and the 28 bytes that AES-GCM adds to the head (8220 - 8192 in the
// layout test).
constexpr size_t kOverhead = 36;

GlobalBlock BlockOf(std::string_view bytes) {
    return GlobalBlock::CopyOf(AsBytes(bytes));
}

// A file put together from the description of the format, with any sizes in front.
GlobalBlock HandMadeFile(int32_t payloadSize, int32_t blobSize, std::string_view head, std::string_view rest,
                         const PageKey& key) {
    std::string record(AsText(BytesOf(payloadSize)));
    record.append(AsText(BytesOf(blobSize))).append(AesGcmEncrypt(AsBytes(head), key.key).value()).append(rest);
    GlobalBlock file = BlockOf(record);
    EXPECT_TRUE(AesXtsEncrypt(file, file, key.key, key.tweak));
    return file;
}

TEST(PageFile, RoundTripsAroundTheEndsOfTheHeadAndOfAPiece) {
    const PageKey key = PageKey::Random();
    // This payload makes a file of exactly one piece; the sizes after it run 1, 15 and 16 bytes
    // over. XTS cannot encipher fewer than 16 bytes on their own, which makes such short ends a
    // case apart.
    const size_t fullPiece = kPiece - kOverhead;
    for (const size_t size : {size_t{1}, size_t{8192}, size_t{8193}, fullPiece, fullPiece + 1, fullPiece + 15,
                              fullPiece + 16, fullPiece + kPiece + 7}) {
        const std::string payload = NoiseBytes(size);
        GlobalBlock file = EncryptDocument(BlockOf(payload), key);
        EXPECT_EQ(file.size(), size + kOverhead);
        EXPECT_TRUE(AsText(DecryptDocument(std::move(file), key)) == payload) << size;
    }
}

TEST(PageFile, ReadsTheStoredLayoutAndNoSizesThatLie) {
    const PageKey key = PageKey::Random();
    const std::string head = NoiseBytes(8192);
    EXPECT_TRUE(AsText(DecryptDocument(HandMadeFile(8196, 8220, head, "rest", key), key)) == head + "rest");

    // The true sizes are 8196 and 8220, with 8224 bytes after the size fields. So 8197 and 8225
    // each ask for one byte too many, and 8191 is less than the head alone.
    const std::pair<int32_t, int32_t> lies[] = {{8197, 8220}, {INT32_MAX, 8220}, {8191, 8220}, {-1, 8220},
                                                {8196, -1},   {8196, 8225},      {8196, 8219}, {8196, 0}};
    for (const auto& [payloadSize, blobSize] : lies) {
        EXPECT_FALSE(DecryptDocument(HandMadeFile(payloadSize, blobSize, head, "rest", key), key))
            << payloadSize << ", " << blobSize;
    }
}

TEST(PageFile, RefusesAnotherKeyAndAFileCutShort) {
    const PageKey key = PageKey::Random();
    const PageKey other = PageKey::Random();
    const GlobalBlock file = EncryptDocument(BlockOf(NoiseBytes(10000)), key);
    EXPECT_FALSE(DecryptDocument(file.Clone(), {other.key, key.tweak}));
    EXPECT_FALSE(DecryptDocument(file.Clone(), {key.key, other.tweak}));
    // The file has 10036 bytes. A cut at 9984 falls between cipher blocks and leaves the head
    // whole, so only the stored payload size can give it away.
    for (const size_t size : {0, 7, 16, 9984}) {
        EXPECT_FALSE(DecryptDocument(GlobalBlock::CopyOf(file.bytes().first(size)), key)) << size;
    }
}

}  // namespace
