// A TIFF being read and a TIFF being written, each with what it stands on. Failures throw.
#pragma once

#include <memory>
#include <optional>

#include "raster/file.h"
#include "raster/tiff_reader.h"
#include "raster/tiff_writer.h"

// The coding for one of the QVIMG_TIFF_ codes.
TiffCoding TiffCodingOf(uint32_t code, uint32_t quality);

// A complete TIFF. Anything else is refused: with QVIMG_NOT_TIFF when it does not even begin like one.
class TiffSource {
public:
    explicit TiffSource(const char* path);
    // A file that the caller has open, which the source reads through a handle of its own.
    explicit TiffSource(HANDLE opened);
    // The bytes must outlive the source.
    explicit TiffSource(ByteView bytes);

    TiffReader& Reader() { return m_reader; }

private:
    explicit TiffSource(std::unique_ptr<ByteStore> store);

    std::unique_ptr<ByteStore> m_store;
    TiffReader m_reader;
};

// A file stays as it was unless Commit succeeds.
class TiffTarget {
public:
    enum class IfExists { Replace, Append };

    TiffTarget();  // in memory
    TiffTarget(std::string_view path, IfExists ifExists);

    // Not after Commit.
    TiffWriter& Writer() { return *m_writer; }
    void CopyPage(TiffReader& source, int index, TiffCoding coding);
    void CopyAllPages(TiffReader& source, TiffCoding coding);

    // Both refuse a document without pages, which would be no TIFF.
    ByteView MemoryDocument() const;
    void Commit();

private:
    void RequirePages() const;

    MemoryStore m_memory;
    std::unique_ptr<FileChange> m_change;
    std::optional<TiffWriter> m_writer;  // last: it may still write when it goes
};
