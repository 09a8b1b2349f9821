/*
 * Connects libtiff to a ByteStore and turns its failures into C++ exceptions. The library calls
 * back with the TiffFile as its handle; the callbacks move a position kept there and store
 * exceptions and messages instead of throwing. Check, called after a library call, throws what was
 * stored. ChainEndsAfter goes past the library and follows the page offsets in the file's own
 * bytes.
 */
#include "raster/tiff_file.h"

#include <cstdio>
#include <new>
#include <utility>

#include "foundation/string_utils.h"

// libtiff is not prepared for an exception passing through it, so these keep the store's for Check.
struct TiffFile::Callbacks {
    static TiffFile& Self(void* handle) { return *static_cast<TiffFile*>(handle); }

    template <class Action>
    static tmsize_t Attempt(TiffFile& file, Action action) {
        try {
            return static_cast<tmsize_t>(action());
        } catch (...) {
            // The exception is not cleared afterwards, so once the store has failed, each later
            // Check throws, even after a call that succeeded.
            file.m_storeFailure = std::current_exception();
            return -1;
        }
    }

    static tmsize_t Read(thandle_t handle, void* buffer, tmsize_t size) {
        TiffFile& file = Self(handle);
        return Attempt(file, [&] {
            const size_t count =
                file.m_store.ReadAt(file.m_position, {static_cast<uint8_t*>(buffer), static_cast<size_t>(size)});
            // A short read advances by what arrived, and the library sees the short count.
            file.m_position += count;
            return count;
        });
    }

    static tmsize_t Write(thandle_t handle, void* bytes, tmsize_t size) {
        TiffFile& file = Self(handle);
        return Attempt(file, [&] {
            file.m_store.WriteAt(file.m_position, {static_cast<uint8_t*>(bytes), static_cast<size_t>(size)});
            file.m_position += size;
            return size;
        });
    }

    static toff_t Seek(thandle_t handle, toff_t offset, int origin) {
        TiffFile& file = Self(handle);
        return Attempt(file, [&] {
            // The offset is unsigned, so a step backwards arrives as a huge number and the sum
            // wraps round to the right place. Seeking moves the position alone and may pass the
            // end of the store.
            if (origin == SEEK_CUR) offset += file.m_position;
            if (origin == SEEK_END) offset += file.m_store.Size();
            return file.m_position = offset;
        });
    }

    static toff_t Size(thandle_t handle) {
        TiffFile& file = Self(handle);
        // A failure comes back as -1, which would be an enormous size once converted to unsigned.
        return std::max<tmsize_t>(0, Attempt(file, [&] { return file.m_store.Size(); }));
    }

    static int Close(thandle_t) { return 0; }

    static int Complain(TIFF*, void* handle, const char*, const char* format, va_list arguments) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        Record(Self(handle), text);
        return kHandled;
    }

    // Two decoders call lost pixels a warning, and paint them blank or grey. No other warning matters.
    static int Warn(TIFF*, void* handle, const char* module, const char* format, va_list arguments) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        const std::string_view decoder = module ? module : "";
        const bool jpegEnded = decoder == "JPEGLib" && ContainsText(text, "premature end", Case::Insensitive);
        if (jpegEnded || decoder == "Fax3DecodeRLE") Record(Self(handle), text);
        return kHandled;
    }

    static void Record(TiffFile& file, const char* complaint) {
        // Copying the text may run out of memory, and that exception must not pass through the
        // library either. A later message replaces an earlier one.
        Attempt(file, [&] { return file.m_complaint.assign(complaint).size(); });
    }

    // Keeps a message from the library's default handler, which shows a message box.
    static constexpr int kHandled = 1;
};

TiffFile::TiffFile(ByteStore& store, Mode mode) : m_store(store) {
    const UniqueResource<TIFFOpenOptions*, TIFFOpenOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) throw std::bad_alloc();
    // The handlers belong to this handle and not to the whole process, so messages of two open
    // files do not mix.
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Callbacks::Complain, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Callbacks::Warn, this);
    // Keeps a damaged count in a file from demanding an arbitrarily large block.
    if (mode == Mode::Read) TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxRasterBytes);

    // The order follows the enumerators of Mode, which index this array. The "m" turns off memory
    // mapping, for which no callbacks are given below.
    constexpr const char* kModeTexts[] = {"rm", "w", "a"};
    m_tiff.reset(TIFFClientOpenExt("TIFF", kModeTexts[static_cast<int>(mode)], this, Callbacks::Read, Callbacks::Write,
                                   Callbacks::Seek, Callbacks::Close, Callbacks::Size, nullptr, nullptr,
                                   options.get()));
    Check(get() != nullptr);
}

void TiffFile::Check(bool succeeded) const {
    // The store's failure comes first, as a complaint from the library is then likely to be a mere
    // consequence of it.
    if (m_storeFailure) std::rethrow_exception(m_storeFailure);
    if (!succeeded) throw RasterError(m_complaint.empty() ? "damaged TIFF file" : m_complaint);
}

bool TiffFile::ChainEndsAfter(int count) const {
    const bool isBig = TIFFIsBigTIFF(get());
    const bool isBigEndian = TIFFIsBigEndian(get());
    // An unsigned number of `size` bytes in the file's byte order; 0 where the file ends.
    const auto read = [&](uint64_t offset, size_t size) {
        uint8_t bytes[sizeof(uint64_t)] = {};
        if (m_store.ReadAt(offset, {bytes, size}) != size) return uint64_t{0};
        uint64_t value = 0;
        for (size_t index = 0; index < size; ++index) {
            // Takes the most significant byte first: the little-endian bytes 08 00 00 00 are
            // visited from the last to the first and give 8.
            value = value << 8 | bytes[isBigEndian ? index : size - 1 - index];
        }
        return value;
    };
    const size_t offsetSize = isBig ? sizeof(uint64_t) : sizeof(uint32_t);
    const size_t countSize = isBig ? sizeof(uint64_t) : sizeof(uint16_t);
    const uint64_t entrySize = isBig ? 20 : 12;

    // The first page's offset stands in the header, and each later one follows the entries of the
    // page before. A classic page at 8 with 10 entries has its link at 8 + 2 + 10 * 12 = 130. An
    // offset still nonzero after `count` steps means that the chain goes on or turns back.
    uint64_t page = read(isBig ? 8 : 4, offsetSize);
    for (int index = 0; index < count && page != 0; ++index) {
        // The library has read these counts, so the sums stay far from overflowing.
        page = read(page + countSize + read(page, countSize) * entrySize, offsetSize);
    }
    return page == 0;
}

bool TiffFile::TakeComplaint() {
    return !std::exchange(m_complaint, {}).empty();
}
