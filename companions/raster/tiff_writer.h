// Adds pages to a TIFF, which is complete after each of them. Failures throw, and leave the store's content undefined.
#pragma once

#include <span>

#include "raster/tiff_file.h"

struct TiffCoding {
    static constexpr uint16_t kAutomatic = 0;  // Group 4 for 1-bit pages, LZW for the others

    uint16_t compression = kAutomatic;  // else one of libtiff's COMPRESSION_ values
    int quality = 0;                    // of JPEG, brought into 1..100
};

class TiffWriter {
public:
    // Continues the TIFF in the store, or starts one in an empty store. The store must outlive the writer.
    explicit TiffWriter(ByteStore& store);

    // With those that the store already held.
    int PageCount() const { return m_pageCount; }

    // For every page from now on. Refuses tags whose values are not free texts or bytes.
    void SetField(TiffField field);

    // The writer's own fields take precedence over `pageFields`.
    void AddPage(const DibView& image, TiffCoding coding, std::span<const TiffField> pageFields = {});

private:
    void WriteField(const TiffField& field);

    int m_pageCount;
    TiffFile m_file;
    std::vector<TiffField> m_fields;
};
