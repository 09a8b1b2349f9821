/*
 * Checks how memory is owned and shared on Windows: global blocks, pages taken from the system,
 * handles, a byte buffer and the record fields read from it. The page tests ask the system through
 * PageState what has become of an address, since a pointer alone cannot tell. The record tests
 * share one packed literal, which Page must read and write back byte for byte and of which no
 * shortened form may pass.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "foundation/error_code.h"
#include "foundation/global_block.h"
#include "foundation/handles.h"
#include "foundation/page_memory.h"
#include "foundation/record_fields.h"
#include "support/temp_folder.h"

using namespace std::literals;

namespace {

TEST(GlobalBlock, StaysAFixedBlockOfItsExactSize) {
    const HGLOBAL movable = ::GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(::GlobalLock(movable), "abc", 3);
    ::GlobalUnlock(movable);

    GlobalBlock block = GlobalBlock::Adopt(movable);
    for (const size_t size : {size_t{3}, size_t{8} << 20, size_t{3}}) {
        ASSERT_TRUE(block.Resize(size));
        EXPECT_EQ(AsText(block.bytes().first(3)), "abc");
        EXPECT_EQ(::GlobalSize(block.get()), size);
        // GlobalLock returns the handle itself only for a fixed block, so this equality shows that
        // the adopted movable block has become a fixed one.
        EXPECT_EQ(::GlobalLock(block.get()), block.get());
    }
    // A resize that fails must leave the old block in place. AsText takes the whole block, so a
    // changed size would show as well as changed content.
    EXPECT_FALSE(block.Resize(SIZE_MAX / 2));
    EXPECT_EQ(AsText(block), "abc");
    EXPECT_FALSE(GlobalBlock::Allocate(SIZE_MAX / 2));
}

TEST(GlobalBlock, OneThatIsUsedAgainHasItsNewSizeAndOneOwner) {
    // The six blocks of a round are freed together at its end, so the next round may get the same
    // memory again. A reused 400,000-byte block that kept its old size would show in the round of
    // 270,000.
    for (const size_t size : {300'000, 400'000, 270'000}) {
        std::vector<GlobalBlock> blocks;
        for (int count = 0; count < 6; ++count) {
            blocks.push_back(GlobalBlock::Allocate(size));
            ASSERT_TRUE(blocks.back());
            EXPECT_EQ(::GlobalSize(blocks.back().get()), size);
            std::memset(blocks.back().data(), count, size);
        }
        for (size_t index = 0; index < blocks.size(); ++index) {
            EXPECT_EQ(blocks[index].data()[size - 1], index) << "two owners of one block";
        }
    }
    GlobalBlock grown = GlobalBlock::Allocate(260'000);
    std::memset(grown.data(), 7, grown.size());
    ASSERT_TRUE(grown.Resize(440'000));
    EXPECT_EQ(::GlobalSize(grown.get()), 440'000u);
    EXPECT_EQ(grown.data()[259'999], 7);
}

DWORD PageState(const void* address) {
    // VirtualQuery looks the address up without reading from it, so an address already freed may
    // be passed. If the query fails, the zeroed record gives 0, which is none of the states
    // expected below.
    MEMORY_BASIC_INFORMATION region = {};
    ::VirtualQuery(address, &region, sizeof region);
    return region.State;
}

TEST(PageMemory, IsValueInitialisedAndGoesBackToTheSystem) {
    struct SBig {
        // This member has no initialiser of its own: value-initialisation has to clear it before
        // marked gets its 7.
        uint8_t bytes[100'000];
        int marked = 7;
    };
    PageOwned<SBig> big = MakePageOwned<SBig>();
    const void* const address = big.get();
    EXPECT_EQ(big->marked, 7);
    EXPECT_TRUE(std::ranges::all_of(big->bytes, [](uint8_t byte) { return byte == 0; }));
    EXPECT_EQ(PageState(address), DWORD{MEM_COMMIT});
    big.reset();
    EXPECT_EQ(PageState(address), DWORD{MEM_FREE});

    std::vector<uint8_t, PageAllocator<uint8_t>> bytes;
    // SIZE_MAX / 2 is the most that ptrdiff_t can count, so the vector itself need not refuse it.
    // The allocator's failure must arrive as std::bad_alloc; std::length_error would not do.
    EXPECT_THROW(bytes.resize(SIZE_MAX / 2), std::bad_alloc);
}

TEST(PageMemory, KeepsFreedBlocksOfItsSizesForTheNext) {
    constexpr size_t kSmall = 4096, kLarge = 65536;
    // The store may keep one free block of each of its two sizes. The second large block is there
    // to exceed that, and the one of 8,192 bytes matches neither size.
    KeptPages<kSmall, kLarge> store(1);
    void* const small = store.Allocate(kSmall);
    void* const large = store.Allocate(kLarge);
    void* const extra = store.Allocate(kLarge);
    void* const other = store.Allocate(2 * kSmall);
    ASSERT_TRUE(small && large && extra && other);
    store.Free(small, kSmall);
    store.Free(large, kLarge);
    store.Free(extra, kLarge);  // one too many
    store.Free(other, 2 * kSmall);
    EXPECT_EQ(PageState(small), DWORD{MEM_COMMIT});
    EXPECT_EQ(PageState(large), DWORD{MEM_COMMIT});
    EXPECT_EQ(PageState(extra), DWORD{MEM_FREE});
    EXPECT_EQ(PageState(other), DWORD{MEM_FREE});

    EXPECT_EQ(store.Allocate(kLarge), large);
    EXPECT_EQ(store.Allocate(kSmall), small);
    void* const fresh = store.Allocate(kLarge);
    EXPECT_NE(fresh, nullptr);
    store.Free(small, kSmall);
    store.Free(large, kLarge);
    store.Free(fresh, kLarge);
}

// The heap keeps its records on either side of a block: only the whole pages within it may be given back.
TEST(PageMemory, DiscardingTouchesNothingOutsideTheBlock) {
    constexpr size_t kPage = 4096, kRegion = 32 << 20;
    constexpr uint8_t kMark = 0xA5;
    const std::unique_ptr<uint8_t, decltype(&FreePages)> region(static_cast<uint8_t*>(AllocatePages(kRegion)),
                                                                FreePages);
    ASSERT_TRUE(region);
    uint8_t* const base = region.get();
    std::fill_n(base, kRegion, kMark);
    const auto marked = [&](size_t from, size_t to) {
        return std::all_of(base + from, base + to, [&](uint8_t byte) { return byte == kMark; });
    };

    // The block begins at byte 4,196, inside the second page, so the first page wholly within it
    // starts at 8,192. It ends at 25,170,020, which rounds down to 25,169,920; from there on the
    // marks must remain.
    const size_t begin = kPage + 100, size = 24 << 20;
    DiscardPages(base + begin, size);
    EXPECT_TRUE(marked(0, 2 * kPage));
    EXPECT_TRUE(marked((begin + size) & ~(kPage - 1), kRegion));

    const size_t small = kRegion - (2 << 20);
    DiscardPages(base + small, 1 << 20);  // too small to be worth it
    EXPECT_TRUE(marked(small, kRegion));
}

// Under Wine a thread that maps memory or starts a thread waits, as long as a discard goes on piece after piece, for
// the lock on the map of memory that the discard takes again at once. The discard pauses fifteen times for a
// millisecond, and another thread maps memory a thousand times and more within it, also on a machine whose every core
// is busy; without the pauses, on a quiet machine, most discards let not one mapping in. A whole thread's start needs
// the lock so often that on a busy machine it may not fit into the pauses, so it is not what is counted.
TEST(PageMemory, DiscardingALargeBlockLetsOtherThreadsMapMemoryMeanwhile) {
    constexpr size_t kBlock = 256 << 20, kPage = 4096;
    const std::unique_ptr<uint8_t, decltype(&FreePages)> block(static_cast<uint8_t*>(AllocatePages(kBlock)), FreePages);
    ASSERT_TRUE(block);
    for (size_t offset = 0; offset < kBlock; offset += kPage)
        block.get()[offset] = 1;  // pages that are there take a while to give back

    std::atomic<bool> started = false, discarding = false;
    std::atomic<int> mappedDuring = 0;
    std::jthread other([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const bool before = discarding;
            FreePages(AllocatePages(64 << 10));
            started = true;
            mappedDuring += before && discarding;  // begun and ended within the discard
        }
    });
    // Without this wait the discard could be over before the other thread had run at all.
    while (!started)
        std::this_thread::yield();
    discarding = true;
    DiscardPages(block.get(), kBlock);
    discarding = false;
    other.request_stop();
    other.join();
    EXPECT_GE(mappedDuring, 250);
}

TEST(UniqueHandle, ClosesOnceAndKeepsTheLastError) {
    EXPECT_FALSE(UniqueHandle(INVALID_HANDLE_VALUE));
    UniqueHandle first(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    const HANDLE event = first.get();
    UniqueHandle second = std::move(first);
    // The moved-from owner must hold nothing: if this reset closed the event, the SetEvent below
    // would fail.
    first.reset();
    EXPECT_TRUE(::SetEvent(event));
    second.reset();
    EXPECT_FALSE(::SetEvent(event));

    ::SetLastError(ERROR_DISK_FULL);
    // The temporary dies at the end of this statement and its deleter sets the last error to 0, so
    // the owner has to restore ERROR_DISK_FULL. That is 112, which comes out as -3000 - 112 =
    // -3112.
    UniqueResource<HANDLE, [](HANDLE) { ::SetLastError(0); }>{event};
    EXPECT_EQ(LastSystemErrorCode(), ErrorCode{-3112});
}

TEST(MemBuffer, SeeksWithinBoundsAndNeverShowsUnwrittenMemory) {
    using enum CMemBuffer::Origin;
    CMemBuffer buffer;
    ASSERT_TRUE(WriteRawString(buffer, "0123456789"));
    EXPECT_EQ(buffer.Seek(-2, End), 8u);
    // A target outside the content, here 15 and then -1, is refused, and the position stays at 8.
    EXPECT_EQ(buffer.Seek(5, End), 8u);
    EXPECT_EQ(buffer.Seek(-9, Current), 8u);
    uint8_t rest[4];
    EXPECT_EQ(buffer.Read(rest), 2u);
    EXPECT_EQ(buffer.Seek(INT64_MAX, Current), 10u);
    EXPECT_FALSE(buffer.SetLength(SIZE_MAX));

    ASSERT_TRUE(buffer.SetLength(2));
    // Position 4 lies past the new length of 2, so nothing can be read there. One byte written
    // there makes the length 5, and bytes 2 and 3 must come out as zeros, not as the old "23".
    EXPECT_EQ(buffer.Seek(4), 4u);
    EXPECT_EQ(buffer.Read(rest), 0u);
    ASSERT_TRUE(WriteRawString(buffer, "x"));
    EXPECT_EQ(AsText(buffer.Detach()), "01\0\0x"sv);
    EXPECT_EQ(buffer.GetLength(), 0u);
}

TEST(MemBuffer, GrowsOnlyWhenItOwnsItsContent) {
    const std::string content = NoiseBytes(1 << 20);
    CMemBuffer buffer;
    for (size_t offset = 0; offset < content.size(); offset += 1000) {
        ASSERT_TRUE(WriteRawString(buffer, content.substr(offset, 1000)));
    }
    EXPECT_TRUE(AsText(buffer.GetContent()) == content);

    CMemBuffer borrowed(AsBytes(content));
    EXPECT_FALSE(WriteRawString(borrowed, "x"));
}

TEST(Fields, TextsAreCutAndTerminatedButConsumedWhole) {
    // Each field is a 32-bit little-endian length and that many bytes. "abcdef" is cut to three
    // characters and a terminator, yet all six bytes are consumed; otherwise "def" would be taken
    // for part of the next length.
    CMemBuffer buffer(
        AsBytes("\3\0\0\0a\0c"
                "\6\0\0\0abcdef"
                "\1\0\0\0z"sv));
    EXPECT_EQ(ReadSizedString(buffer), "a");
    char array[4];
    ASSERT_TRUE(ReadSizedBlockInto(buffer, array));
    EXPECT_STREQ(array, "abc");
    ASSERT_TRUE(ReadSizedBlockInto(buffer, array));
    EXPECT_STREQ(array, "z");
}

struct Tag {
    std::string name;
    static bool Fields(auto& io, auto& self) { return io(self.name); }
};

struct Page {
    ErrorCode code = ErrorCode::Success;
    bool edited = false;
    char label[3] = {};
    char shelf[2][3] = {};
    std::string binary;
    GlobalBlock pixels;
    std::vector<Tag> tags;
    POINTS origin = {};

    static bool Fields(auto& io, auto& self) {
        // The order here is the layout, for reading and writing alike. As turns the bool into two
        // bytes, Sized keeps the zero byte in binary, and Raw stores origin without a length.
        return io(self.code, fields::As<int16_t>(self.edited), self.label, self.shelf, fields::Sized(self.binary),
                  self.pixels, self.tags, fields::Raw(self.origin));
    }
};

// Follows the order of Page::Fields; the tags are a count of 2, then "t" and an empty name. The
// char arrays carry their full length of 3, padding included, because that is how they are written
// back. The sv suffix keeps the zero bytes and leaves out the literal's terminator, which makes 56
// bytes.
constexpr auto kPackedPage =
    "\x17\xFC\xFF\xFF"
    "\1\0"
    "\3\0\0\0hi\0"
    "\3\0\0\0ab\0"
    "\3\0\0\0c\0\0"
    "\2\0\0\0\0z"
    "\2\0\0\0px"
    "\2\0\0\0"
    "\1\0\0\0t"
    "\0\0\0\0"
    "\5\0\6\0"sv;

TEST(Fields, ARecordIsReadAndWrittenInTheSameLayout) {
    const auto page = UnpackRecord<Page>(AsBytes(kPackedPage));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->code, ErrorCode::GeneralFailure);
    EXPECT_EQ(page->binary, "\0z"sv);
    EXPECT_EQ(page->origin.y, 6);
    EXPECT_EQ(AsText(PackRecord(*page)), kPackedPage);
}

// A table of texts is read as fast as its bytes are copied, but its fields need not have the length that it writes.
TEST(Fields, ATableOfTextsTakesFieldsOfAnyLength) {
    CMemBuffer buffer(
        AsBytes("\1\0\0\0x"
                "\5\0\0\0vwxyz"
                "\3\0\0\0abc"
                "\0\0\0\0"
                "\3\0\0\0de"sv));
    char shelf[4][3];
    // The first read consumes four fields, 25 bytes in all. The six left announce three characters
    // but hold two, so the second read must fail.
    ASSERT_TRUE(ReadFields(buffer, shelf));
    EXPECT_STREQ(shelf[0], "x");
    EXPECT_STREQ(shelf[1], "vw");
    EXPECT_STREQ(shelf[2], "ab");
    EXPECT_STREQ(shelf[3], "");
    EXPECT_EQ(buffer.GetRemaining(), 6u);
    EXPECT_FALSE(ReadFields(buffer, shelf)) << "the last field is cut short";
}

TEST(Fields, NoLengthOrCountIsTrusted) {
    for (size_t length = 0; length < kPackedPage.size(); ++length) {
        EXPECT_FALSE(UnpackRecord<Page>(AsBytes(kPackedPage).first(length))) << length;
    }
    // The first four bytes announce 4,294,967,295 bytes or tags, and only four bytes follow.
    const ByteView huge = AsBytes("\xFF\xFF\xFF\xFFrest");
    EXPECT_FALSE(UnpackRecord<GlobalBlock>(huge));
    EXPECT_FALSE(UnpackRecord<std::vector<Tag>>(huge));
}

}  // namespace
