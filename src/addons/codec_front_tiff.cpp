// The TIFF operations of CImaging.
#include <algorithm>

#include "addons/codec_call.h"
#include "foundation/atomic_file.h"
#include "foundation/base64.h"
#include "foundation/log.h"

namespace {

constexpr ErrorCode kNoModule = ErrorCode::ImageModuleLoadFailed;

// From the values of TIFF's Compression tag to the module's codes.
uint8_t CompressionCodeOf(uint32_t setting) {
    // The JPEG values 6 and 7 share one code, so a page asked for as 6 is written just as one
    // asked for as 7.
    constexpr std::pair<uint32_t, uint8_t> kCodes[] = {
        {0, QVIMG_TIFF_AUTO},   {1, QVIMG_TIFF_NONE},   {2, QVIMG_TIFF_HUFFMAN},
        {3, QVIMG_TIFF_GROUP3}, {4, QVIMG_TIFF_GROUP4}, {5, QVIMG_TIFF_LZW},
        {6, QVIMG_TIFF_JPEG},   {7, QVIMG_TIFF_JPEG},   {32773, QVIMG_TIFF_PACKBITS},
    };
    for (const auto& [known, code] : kCodes) {
        if (known == setting) return code;
    }
    // A setting outside the table, such as 8, does not fail the save: the page is written with the
    // module's default compression.
    return QVIMG_TIFF_DEFAULT;
}

// `create` calls one of the entries that make a reader, with the result slot that it is given.
template <class Create>
AddOnResult<int32_t> CountPages(const CodecEntries& entries, uint32_t& lastError, Create create) {
    // The slot starts as a failure, so a create entry that gives up without writing to it is not
    // taken for success.
    int32_t result = ToInt(ErrorCode::AddOnFailed);
    int32_t count = 0;
    QVIMG_TiffReader* reader = create(&result);
    if (result == 0) result = entries.QVIMG_TiffReaderGetPageCount(reader, &count);
    // This runs after a failed count too, so the reader is let go on both paths. Its error is
    // fetched first because the call needs a living reader. Without a reader, lastError keeps what
    // the create call stored there.
    if (reader) {
        entries.QVIMG_TiffReaderGetLastError(reader, &lastError);
        entries.QVIMG_TiffReaderDestroy(reader);
    }
    // Any failure gives -1, even if the module had already written to count.
    return {ErrorCode{result}, result == 0 ? count : -1};
}

// Owns a writer of the module. Unless Complete is reached, the module undoes what was written.
class DocumentWriter {
public:
    // `create` calls one of the entries that make a writer, with the result slot that it is given.
    template <class Create>
    DocumentWriter(const CodecEntries& entries, uint32_t& lastError, const char* operation, Create create)
        : m_entries(entries), m_lastError(lastError), m_operation(operation), m_writer(create(&m_createResult)) {}

    // A copy would hold the same module writer, and both destructors would destroy it.
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;

    // The undo path. It does its work when the owner leaves early, after a failed step or an
    // exception. After Complete, or when no writer was made, m_writer is null and nothing happens.
    ~DocumentWriter() {
        if (!m_writer) return;
        // A writer completes its file when it is destroyed, unless a step has failed: this one does.
        m_entries.QVIMG_TiffWriterAppendPageFromDIB(m_writer, nullptr, 0, QVIMG_TIFF_NONE, 0);
        m_entries.QVIMG_TiffWriterGetLastError(m_writer, &m_lastError);
        m_entries.QVIMG_TiffWriterDestroy(m_writer);
    }

    // Sets the tags, then appends the images in order, and stops at the first failure. Success
    // means only that the pages were accepted: the document is not finished until Complete. An
    // empty list passes the loop and returns Success, which leaves a document without pages for
    // the later module calls to judge.
    ErrorCode Write(std::vector<CCachedImagePtr>& images, const TiffOptions& options, const PageHandler& handler) {
        // A code from the create entry means that the document could not be made. No code and no
        // writer either is reported apart, as AddOnFailed.
        if (m_createResult != 0) return ErrorCode::SaveFileFailed;
        if (!m_writer) return ErrorCode::AddOnFailed;
        for (const TiffTag& tag : options.tags) {
            if (!SetTag(tag)) return ErrorCode::SaveFileFailed;
        }
        const auto total = static_cast<int32_t>(images.size());
        for (int32_t index = 0; index < total; ++index) {
            SPageRecord progress{.total = total, .index = index, .sourceKind = ToInt(ImageFileType::Tiff)};
            // Indexes count from 0, so three images raise 0, 1 and 2 with a total of 3. The
            // handler's answer is not used, so it cannot stop the save.
            if (handler) handler(progress, PageEventKind::Progress);
            // Moving the pointer into the by-value parameter ends the list's hold on the image
            // when AppendPage returns, so a long document need not keep all its images in memory.
            if (!AppendPage(std::move(images[index]), index, options)) return ErrorCode::SaveFileFailed;
        }
        return ErrorCode::Success;
    }

    // Asks for the size with a null buffer, then fills a block of that size. Call it before
    // Complete, which destroys the writer that holds the document. The result is empty when either
    // call fails or there is no memory.
    GlobalBlock MemoryDocument() const {
        uint64_t size = 0;
        if (m_entries.QVIMG_TiffWriterGetMemDocument(m_writer, nullptr, 0, &size) != 0) return {};
        GlobalBlock document = GlobalBlock::Allocate(size);
        if (!document || m_entries.QVIMG_TiffWriterGetMemDocument(m_writer, document.data(), size, nullptr) != 0)
            return {};
        return document;
    }

    // Destroying the writer is what finishes the document. The pointer is cleared before the
    // result is known, so the destructor does not destroy the writer again even if finishing
    // fails.
    bool Complete() {
        if (m_entries.QVIMG_TiffWriterDestroy(std::exchange(m_writer, nullptr)) == 0) return true;
        // The writer is gone and cannot be asked for its error, so the thread's is taken, before
        // another system call can replace it.
        m_lastError = ::GetLastError();
        return false;
    }

private:
    bool SetTag(const TiffTag& tag) const {
        const std::string_view value = AsText(tag.value);
        // Text has its first zero byte at the very end: "abc\0" finds it at 3, which is 4 - 1,
        // while "a\0b\0" finds it at 1 and goes out as bytes. The empty test is needed because
        // size() - 1 would wrap round to npos, which is also what find returns, and an empty value
        // would pass as text.
        if (!value.empty() && value.find('\0') == value.size() - 1) {
            return m_entries.QVIMG_TiffWriterSetAsciiTag(m_writer, tag.id, value.data()) == 0;
        }
        return m_entries.QVIMG_TiffWriterSetByteTag(m_writer, tag.id, value.data(), value.size()) == 0;
    }

    bool AppendPage(CCachedImagePtr image, int32_t index, const TiffOptions& options) const {
        const CCachedImageforRead reader(image);
        if (!reader) return false;
        const GlobalBlock& dib = reader.GetImage();
        const uint8_t compression = CompressionCodeOf(options.compression);
        if (m_entries.QVIMG_TiffWriterAppendPageFromDIB(m_writer, dib.data(), dib.size(), compression,
                                                        options.quality) == 0) {
            return true;
        }
        // Both switches are needed, as the whole DIB is encoded: 24 MB of pixels become 32 MB of
        // text.
        if (VerboseLoggingFlag() && IsLogEnabled(LogLevel::Verbose)) {
            LogDebug("%s DIB %d base64:\"%s\"\r\n", m_operation, index, Base64Encode(dib).c_str());
        }
        return false;
    }

    const CodecEntries& m_entries;
    // Refers to the caller's Call, which must therefore be declared before the writer and outlive
    // it: the destructor still writes here.
    uint32_t& m_lastError;
    const char* m_operation;
    // Must stay declared before m_writer. Members are initialised in this order, and the create
    // call that initialises m_writer writes its code here; the other way round, the 0 would wipe
    // that code out.
    int32_t m_createResult = 0;
    QVIMG_TiffWriter* m_writer;
};

}  // namespace

AddOnResult<int32_t> CImaging::GetTiffPageCountFromMem(ByteView file) {
    Call call(*this);
    if (!call.Require(call->CanReadTiff(), "QVIMG_TiffReaderCreateFromMem")) return {kNoModule, -1};
    return CountPages(call.Entries(), call.lastError, [&](int32_t* result) {
        return call->QVIMG_TiffReaderCreateFromMem(file.data(), file.size(), result, nullptr, LogFromCodec,
                                                   &call.lastError);
    });
}

AddOnResult<GlobalBlock> CImaging::SaveToTiff(std::vector<CCachedImagePtr> images, const TiffOptions& options) {
    Call call(*this);
    if (!call.Require(call->CanWriteTiff(), "QVIMG_TiffWriterCreateFromMem.")) return {kNoModule};
    DocumentWriter writer(call.Entries(), call.lastError, "SaveToTiff", [&](int32_t* result) {
        return call->QVIMG_TiffWriterCreateFromMem(result, nullptr, LogFromCodec, &call.lastError);
    });
    if (const ErrorCode code = writer.Write(images, options, m_pageHandler); code != ErrorCode::Success) return {code};
    // The bytes are copied out while the writer still exists. If that fails, Complete is skipped
    // and the destructor undoes the document.
    GlobalBlock document = writer.MemoryDocument();
    if (!document || !writer.Complete()) return {ErrorCode::SaveFileFailed};
    return {.value = std::move(document)};
}

ErrorCode CImaging::SaveToTiffFile(const std::string& path, TiffWriteMode mode, std::vector<CCachedImagePtr> images,
                                   const TiffOptions& options) {
    Call call(*this);
    if (!call.Require(call->CanWriteTiff(), "QVIMG_TiffWriterCreateFromFile.")) return kNoModule;
    DocumentWriter writer(call.Entries(), call.lastError, "SaveToTiffFile", [&](int32_t* result) {
        return call->QVIMG_TiffWriterCreateFromFile(path.c_str(), mode == TiffWriteMode::Append, result, nullptr,
                                                    LogFromCodec, &call.lastError);
    });
    if (const ErrorCode code = writer.Write(images, options, m_pageHandler); code != ErrorCode::Success) return code;
    return writer.Complete() ? ErrorCode::Success : ErrorCode::SaveFileFailed;
}

AddOnResult<std::optional<size_t>> CImaging::MergeTiff(const std::string& destination,
                                                       std::span<const HANDLE> sources) {
    Call call(*this);
    if (!call.Require(call->MergeTiffFiles, "MergeTiff")) return {kNoModule};
    // One slot for each source, zero at the start, so a source that the module never reached does
    // not count as failed.
    std::vector<uint32_t> results(sources.size());
    const ErrorCode code{call->MergeTiffFiles(destination.c_str(), sources.data(), results.data(),
                                              static_cast<uint32_t>(sources.size()), QVIMG_TIFF_AUTO, /*quality=*/0)};
    call.lastError = ::GetLastError();
    const auto failed = std::ranges::find_if(results, [](uint32_t result) { return result != 0; });
    if (failed == results.end()) return {code};
    // The number counts from 0: results of 0, 0, 5, 0 give 2. A merge that fails with no source to
    // blame returns its code without a number.
    return {code, static_cast<size_t>(failed - results.begin())};
}

AddOnResult<uint32_t> CImaging::SplitTiff(HANDLE source, int32_t pagesPerFile, const std::string& destination) {
    Call call(*this);
    if (!call.Require(call->SplitTiffFile, "SplitTiff")) return {kNoModule};
    uint32_t fileCount = 0;
    const ErrorCode code{call->SplitTiffFile(source, pagesPerFile, destination.c_str(), &fileCount)};
    call.lastError = ::GetLastError();
    return {code, fileCount};
}
