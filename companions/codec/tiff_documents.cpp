#include "tiff_documents.h"

#include "entry_support.h"

namespace {

ByteStore& RequireTiff(ByteStore& store) {
    if (!IsTiffSignature(ReadSignature(store))) throw ModuleError(QVIMG_NOT_TIFF, "not a TIFF file");
    return store;
}

std::unique_ptr<ByteStore> OpenSource(const char* path) {
    RequireArgument(path);
    return std::make_unique<ModuleFile>(path, ModuleFile::Access::Read);
}

std::unique_ptr<FileChange> BeginChange(std::string_view path, TiffTarget::IfExists ifExists) {
    if (ifExists == TiffTarget::IfExists::Append) {
        try {
            return std::make_unique<FileExtension>(path);
        } catch (const WindowsError& error) {
            // Whatever else keeps us from the file, it may be there and must not be replaced.
            if (error.SystemError() != ERROR_FILE_NOT_FOUND) throw;
        }
    }
    return std::make_unique<FileReplacement>(path);
}

uint16_t CompressionOf(uint32_t code) {
    switch (code) {
    case QVIMG_TIFF_DEFAULT:
    case QVIMG_TIFF_AUTO: return TiffCoding::kAutomatic;
    case QVIMG_TIFF_NONE: return COMPRESSION_NONE;
    case QVIMG_TIFF_PACKBITS: return COMPRESSION_PACKBITS;
    case QVIMG_TIFF_HUFFMAN: return COMPRESSION_CCITTRLE;
    case QVIMG_TIFF_GROUP3: return COMPRESSION_CCITTFAX3;
    case QVIMG_TIFF_GROUP4: return COMPRESSION_CCITTFAX4;
    case QVIMG_TIFF_LZW: return COMPRESSION_LZW;
    case QVIMG_TIFF_JPEG: return COMPRESSION_JPEG;
    default: throw ModuleError(QVIMG_INVALID_ARGUMENT, "unknown TIFF compression");
    }
}

}  // namespace

TiffCoding TiffCodingOf(uint32_t code, uint32_t quality) {
    return {CompressionOf(code), static_cast<int>(std::min(quality, 100u))};
}

TiffSource::TiffSource(const char* path) : TiffSource(OpenSource(path)) {}

TiffSource::TiffSource(HANDLE opened) : TiffSource(std::make_unique<ModuleFile>(opened)) {}

TiffSource::TiffSource(ByteView bytes) : TiffSource(std::make_unique<ReadOnlyStore>(bytes)) {}

TiffSource::TiffSource(std::unique_ptr<ByteStore> store) : m_store(std::move(store)), m_reader(RequireTiff(*m_store)) {
    m_reader.CheckComplete();
}

TiffTarget::TiffTarget() : m_writer(std::in_place, m_memory) {}

TiffTarget::TiffTarget(std::string_view path, IfExists ifExists)
    : m_change(BeginChange(path, ifExists)), m_writer(std::in_place, m_change->Store()) {}

void TiffTarget::CopyPage(TiffReader& source, int index, TiffCoding coding) {
    NewDib page;
    try {
        page = source.ReadPage(index);
    } catch (const RasterError& error) {
        throw ModuleError(QVIMG_NOT_AN_IMAGE, error.what());  // to tell it from a failure to write
    }
    m_writer->AddPage(page.view, coding, source.ReadTexts());
}

void TiffTarget::CopyAllPages(TiffReader& source, TiffCoding coding) {
    for (int index = 0; index < source.PageCount(); ++index) {
        CopyPage(source, index, coding);
    }
}

void TiffTarget::RequirePages() const {
    if (m_writer->PageCount() == 0) throw ModuleError(QVIMG_TIFF_WRITE_FAILED, "the TIFF has no pages");
}

ByteView TiffTarget::MemoryDocument() const {
    RequireArgument(!m_change);
    RequirePages();
    return m_memory.Bytes();
}

void TiffTarget::Commit() {
    RequirePages();
    m_writer.reset();
    if (m_change) m_change->Commit();
}
