// One-shot zstd and zlib, for any thread. Contexts are kept between calls. zstd failures are logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/bytes.h"
#include "foundation/error_code.h"
#include "foundation/global_block.h"

class CZSTDWrapper {
public:
    // For callers that pass a failure on as a code: that of GetContentSize, and that of everything else.
    static constexpr ErrorCode kNoContentSize = ErrorCode::FileReadError;
    static constexpr ErrorCode kFailed{2};

    // One frame that records its content size, in a block of exactly its length; false on failure.
    static GlobalBlock Compress(ByteView bytes, int level);

    // Nothing for input that is no frame or records no size.
    static std::optional<uint64_t> GetContentSize(ByteView frame);

    // Fails unless the content fills the destination exactly.
    static bool DecompressInto(ByteView frame, MutableByteView destination);
    // False on failure, and for a content of 4 GiB or more.
    static GlobalBlock Decompress(ByteView frame, uint64_t contentSize);
    static GlobalBlock Decompress(ByteView frame);
    // Empty on failure.
    static std::string DecompressToString(ByteView frame);
};

class CZlibWrapper {
public:
    // Inflates a whole zlib stream of at most `knownSize` bytes of content; false on failure.
    static GlobalBlock Uncompress(ByteView stream, uint32_t knownSize);
};
