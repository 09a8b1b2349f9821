// The TIFF reader and writer behind their handles.
#include <algorithm>

#include "entry_support.h"
#include "tiff_documents.h"

namespace {

// What a handle remembers between calls.
struct HandleState {
    ModuleLogCallback log;
    void* logContext;
    uint32_t lastError = 0;

    FailureReport Report() { return {log, logContext, &lastError}; }
};

}  // namespace

struct QVIMG_TiffReader {
    HandleState state;
    TiffSource source;
};

struct QVIMG_TiffWriter {
    HandleState state;
    TiffTarget target;
    int32_t failure = QVIMG_OK;
};

namespace {

template <class Handle, class Open>
Handle* Create(int32_t* result, const FailureReport& report, Open open) {
    Handle* handle = nullptr;
    const int32_t code = RunGuarded(report, QVIMG_OPEN_FAILED, [&] {
        handle = new Handle{{report.log, report.logContext}, open()};
    });
    if (result) *result = code;
    return handle;
}

template <class Step>
int32_t Read(QVIMG_TiffReader* reader, Step step) {
    if (!reader) return QVIMG_INVALID_ARGUMENT;
    return RunDecoding(reader->state.Report(), QVIMG_TIFF_READ_FAILED, [&] { step(reader->source.Reader()); });
}

// The first failure sticks, so that a document that lacks something is never completed.
template <class Step>
int32_t Write(QVIMG_TiffWriter* writer, Step step) {
    if (!writer) return QVIMG_INVALID_ARGUMENT;
    if (writer->failure != QVIMG_OK) return writer->failure;
    return writer->failure = RunGuarded(writer->state.Report(), QVIMG_TIFF_WRITE_FAILED, [&] { step(writer->target); });
}

template <class Handle>
int32_t TellLastError(const Handle* handle, uint32_t* lastError) {
    if (!handle || !lastError) return QVIMG_INVALID_ARGUMENT;
    *lastError = handle->state.lastError;
    return QVIMG_OK;
}

}  // namespace

QVIMG_TiffReader* QVIMG_TiffReaderCreateFromMem(const void* data, uint64_t size, int32_t* result, void* logContext,
                                                ModuleLogCallback log, uint32_t* lastError) {
    return Create<QVIMG_TiffReader>(result, {log, logContext, lastError},
                                    [&] { return TiffSource(ArgumentBytes(data, size)); });
}

QVIMG_TiffReader* QVIMG_TiffReaderCreateFromFile(const char* path, int32_t* result, void* logContext,
                                                 ModuleLogCallback log, uint32_t* lastError) {
    return Create<QVIMG_TiffReader>(result, {log, logContext, lastError}, [&] { return TiffSource(path); });
}

int32_t QVIMG_TiffReaderGetPageCount(QVIMG_TiffReader* reader, int32_t* count) {
    return Read(reader, [&](TiffReader& tiff) {
        RequireArgument(count);
        *count = tiff.PageCount();
    });
}

int32_t QVIMG_TiffReaderReadPageImage(QVIMG_TiffReader* reader, int32_t index, void* sink,
                                      QVIMG_OutputCallback output) {
    return Read(reader, [&](TiffReader& tiff) {
        if (index < 0 || index >= tiff.PageCount()) throw ModuleError(QVIMG_PAGE_OUT_OF_RANGE, "no such page");
        Deliver(tiff.ReadPage(index).view.Bytes(), sink, output);
    });
}

int32_t QVIMG_TiffReaderGetLastError(QVIMG_TiffReader* reader, uint32_t* lastError) {
    return TellLastError(reader, lastError);
}

void QVIMG_TiffReaderDestroy(QVIMG_TiffReader* reader) {
    delete reader;
}

QVIMG_TiffWriter* QVIMG_TiffWriterCreateFromMem(int32_t* result, void* logContext, ModuleLogCallback log,
                                                uint32_t* lastError) {
    return Create<QVIMG_TiffWriter>(result, {log, logContext, lastError}, [] { return TiffTarget(); });
}

QVIMG_TiffWriter* QVIMG_TiffWriterCreateFromFile(const char* path, uint32_t append, int32_t* result, void* logContext,
                                                 ModuleLogCallback log, uint32_t* lastError) {
    return Create<QVIMG_TiffWriter>(result, {log, logContext, lastError}, [&] {
        RequireArgument(path);
        return TiffTarget(path, append ? TiffTarget::IfExists::Append : TiffTarget::IfExists::Replace);
    });
}

int32_t QVIMG_TiffWriterAppendPageFromDIB(QVIMG_TiffWriter* writer, const void* dib, uint64_t size, uint8_t compression,
                                          uint32_t quality) {
    return Write(writer, [&](TiffTarget& target) {
        target.Writer().AddPage(ArgumentDib(dib, size), TiffCodingOf(compression, quality));
    });
}

int32_t QVIMG_TiffWriterGetMemDocument(QVIMG_TiffWriter* writer, void* buffer, uint64_t bufferSize, uint64_t* size) {
    return Write(writer, [&](TiffTarget& target) {
        const ByteView document = target.MemoryDocument();
        if (size) *size = document.size();
        if (!buffer) return;
        RequireArgument(bufferSize >= document.size());
        std::copy_n(document.data(), document.size(), static_cast<uint8_t*>(buffer));
    });
}

int32_t QVIMG_TiffWriterGetLastError(QVIMG_TiffWriter* writer, uint32_t* lastError) {
    return TellLastError(writer, lastError);
}

int32_t QVIMG_TiffWriterGetPageCount(QVIMG_TiffWriter* writer, int32_t* count) {
    return Write(writer, [&](TiffTarget& target) {
        RequireArgument(count);
        *count = target.Writer().PageCount();
    });
}

int32_t QVIMG_TiffWriterDestroy(QVIMG_TiffWriter* writer) {
    const int32_t result = Write(writer, [](TiffTarget& target) { target.Commit(); });
    const uint32_t lastError = writer ? writer->state.lastError : ERROR_SUCCESS;
    delete writer;
    ::SetLastError(lastError);
    return result;
}

int32_t QVIMG_TiffWriterSetAsciiTag(QVIMG_TiffWriter* writer, uint32_t tag, const char* text) {
    return Write(writer, [&](TiffTarget& target) {
        RequireArgument(text);
        target.Writer().SetField({.tag = tag, .value = text, .isText = true});
    });
}

int32_t QVIMG_TiffWriterSetByteTag(QVIMG_TiffWriter* writer, uint32_t tag, const void* data, uint64_t size) {
    return Write(writer, [&](TiffTarget& target) {
        target.Writer().SetField({.tag = tag, .value = std::string(AsText(ArgumentBytes(data, size)))});
    });
}

int32_t QVIMG_TiffWriterMergeFile(QVIMG_TiffWriter* writer, const char* path, uint8_t compression, uint32_t quality) {
    return Write(writer, [&](TiffTarget& target) {
        target.CopyAllPages(TiffSource(path).Reader(), TiffCodingOf(compression, quality));
    });
}

int32_t QVIMG_TiffWriterMergeMem(QVIMG_TiffWriter* writer, const void* data, uint64_t size, uint8_t compression,
                                 uint32_t quality) {
    return Write(writer, [&](TiffTarget& target) {
        target.CopyAllPages(TiffSource(ArgumentBytes(data, size)).Reader(), TiffCodingOf(compression, quality));
    });
}
