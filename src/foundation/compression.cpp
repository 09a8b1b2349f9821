/*
 * Wraps one-shot zstd and zlib calls that put their output in a GlobalBlock. zstd borrows its
 * contexts from two pools, one for each direction. Decompress reads the content size from the
 * frame, allocates that much and lets DecompressInto fill it, and DecompressToString builds on
 * that. zlib needs no pool and relies on a size from the caller.
 */
#include "foundation/compression.h"

#include <zlib.h>
#include <zstd.h>

#include "foundation/handles.h"
#include "foundation/immortal.h"
#include "foundation/log.h"
#include "foundation/object_pool.h"

namespace {

// Checked before allocating, because the size may come straight from the frame's header.
constexpr uint64_t kMaxContentSize = UINT32_MAX;

using CompressorPool = ObjectPool<UniqueResource<ZSTD_CCtx*, ZSTD_freeCCtx>, ZSTD_createCCtx>;
using DecompressorPool = ObjectPool<UniqueResource<ZSTD_DCtx*, ZSTD_freeDCtx>, ZSTD_createDCtx>;

}  // namespace

GlobalBlock CZSTDWrapper::Compress(ByteView bytes, int level) {
    static Immortal<CompressorPool> pool;
    const auto context = pool->Borrow();
    // The bound covers the worst case, so the output always has room; Resize then cuts the block
    // to the real length.
    GlobalBlock frame = GlobalBlock::Allocate(ZSTD_compressBound(bytes.size()));
    if (!context.get() || !frame) return {};

    const size_t result =
        ZSTD_compressCCtx(context.get(), frame.data(), frame.size(), bytes.data(), bytes.size(), level);
    if (ZSTD_isError(result)) {
        LogDebug("failed to compress %s", ZSTD_getErrorName(result));
        return {};
    }
    frame.Resize(result);
    return frame;
}

std::optional<uint64_t> CZSTDWrapper::GetContentSize(ByteView frame) {
    const unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
    // zstd reports both failures as the highest values of the type, so the log shows
    // 18446744073709551615 for an unknown size. Zero is a valid size.
    if (size != ZSTD_CONTENTSIZE_UNKNOWN && size != ZSTD_CONTENTSIZE_ERROR) return size;
    LogDebug("failed to get content size %llu", size);
    return std::nullopt;
}

bool CZSTDWrapper::DecompressInto(ByteView frame, MutableByteView destination) {
    static Immortal<DecompressorPool> pool;
    const auto context = pool->Borrow();
    if (!context.get()) return false;

    const size_t result =
        ZSTD_decompressDCtx(context.get(), destination.data(), destination.size(), frame.data(), frame.size());
    // One comparison covers every failure: an error code is a huge number that matches no real
    // size, and 80 bytes of content for a destination of 100 give 80.
    if (result == destination.size()) return true;
    LogDebug("failed to decompress %s %llu", ZSTD_isError(result) ? ZSTD_getErrorName(result) : "", uint64_t{result});
    return false;
}

GlobalBlock CZSTDWrapper::Decompress(ByteView frame, uint64_t contentSize) {
    if (contentSize > kMaxContentSize) return {};
    GlobalBlock content = GlobalBlock::Allocate(contentSize);
    return content && DecompressInto(frame, content) ? std::move(content) : GlobalBlock();
}

GlobalBlock CZSTDWrapper::Decompress(ByteView frame) {
    const auto contentSize = GetContentSize(frame);
    return contentSize ? Decompress(frame, *contentSize) : GlobalBlock();
}

std::string CZSTDWrapper::DecompressToString(ByteView frame) {
    // The temporary block lives until the string has copied its text.
    return std::string(AsText(Decompress(frame).bytes()));
}

GlobalBlock CZlibWrapper::Uncompress(ByteView stream, uint32_t knownSize) {
    GlobalBlock content = GlobalBlock::Allocate(knownSize);
    // Goes in as the capacity and comes back as the length produced: with 1000 known and 600
    // inflated, the block shrinks to 600.
    uLongf length = knownSize;
    if (!content || uncompress(content.data(), &length, stream.data(), static_cast<uLong>(stream.size())) != Z_OK) {
        return {};
    }
    content.Resize(length);
    return content;
}
