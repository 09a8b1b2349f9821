// A libtiff handle on a ByteStore, with the library's errors as exceptions.
#pragma once

#include <tiffio.h>

#include <exception>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "raster/byte_store.h"

// A field that says something about a page rather than how its pixels are stored.
struct TiffField {
    uint32_t tag = 0;
    std::string value;  // a text without its terminator, or bytes
    bool isText = false;
};

class TiffFile {
public:
    enum class Mode { Read, Create, Append };

    // The store must outlive the object.
    TiffFile(ByteStore& store, Mode mode);
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* get() const { return m_tiff.get(); }

    // Throws what the store threw, or else what the library last complained of, unless `succeeded`.
    void Check(bool succeeded) const;
    // Whether the library has complained since this was last asked. Some of its calls report failure in no other way.
    bool TakeComplaint();
    // The same, but the complaint stays for Check to throw.
    bool HasComplained() const { return !m_complaint.empty(); }
    // Whether the chain of pages ends after the first `count`, which the library has found. Where the chain leads back
    // to a page, the library's own walks stop with no more than a warning, but its appending follows the chain for
    // ever.
    bool ChainEndsAfter(int count) const;

    // A field of the current page, or its default, or zero. T must be the very type that libtiff has for the tag.
    template <class T>
    T Get(uint32_t tag) const {
        T value{};
        TIFFGetFieldDefaulted(get(), tag, &value);
        return value;
    }

    template <class... Values>
    void Set(uint32_t tag, Values... values) const {
        Check(TIFFSetField(get(), tag, values...));
    }

private:
    struct Callbacks;

    ByteStore& m_store;
    uint64_t m_position = 0;
    std::string m_complaint;
    std::exception_ptr m_storeFailure;
    UniqueResource<TIFF*, TIFFClose> m_tiff;  // last: closing it still uses the others
};
