// The entries of <corvantis/pdf.h>: they check their arguments, and turn exceptions into results.
#include <algorithm>
#include <numeric>

#include <corvantis/pdf.h>

#include "foundation/files.h"
#include "foundation/string_utils.h"
#include "pdf/builder.h"
#include "pdf/reader.h"
#include "pdf/streams.h"
#include "raster/barrier.h"

using namespace pdf;

// A handle holds a reader or a builder, never both: loading demands that there is no builder, and
// creating demands that there is neither.
struct PDFCoreDocument {
    ModuleLogCallback log = nullptr;
    void* logContext = nullptr;
    uint32_t lastError = 0;
    std::optional<Reader> reader;
    std::optional<Builder> builder;
    std::vector<ByteVector> written;  // between the two calls of PDFCore_GetDocument
};

namespace {

// Passes the pointer through, so that an argument can be checked in the expression that uses it.
template <class T>
T* Required(T* argument) {
    if (!argument) throw ModuleError(PDFCORE_NULL_ARGUMENT, "an argument is null");
    return argument;
}

std::string TextOrEmpty(const char* text) {
    return text ? text : "";
}

template <class T>
std::span<const T> ListOf(const T* items, uint32_t count) {
    // A null list is accepted only with a count of 0, which gives an empty span.
    return {count != 0 ? Required(items) : items, count};
}

void RequireState(bool isRight) {
    if (!isRight) throw ModuleError(PDFCORE_WRONG_STATE, "the handle does not hold such a document");
}

int32_t Guarded(PDFCoreDocument* document, int32_t fallback, const auto& body) {
    // Comes first, since the log and the place for the last error are taken from the handle.
    if (!document) return PDFCORE_NULL_ARGUMENT;
    return RunGuarded({document->log, document->logContext, &document->lastError}, fallback, [&] {
        try {
            body();
        } catch (const std::bad_alloc&) {
            // A bad_alloc carries no result code, so it is turned into an error that does, and the
            // entry's fallback does not hide it.
            throw ModuleError(PDFCORE_OUT_OF_MEMORY, "out of memory", ERROR_NOT_ENOUGH_MEMORY);
        }
    });
}

int32_t Reading(PDFCoreDocument* document, const auto& body) {
    return Guarded(document, PDFCORE_DAMAGED, [&] {
        RequireState(document->reader.has_value());
        body(*document->reader);
    });
}

// Edits fall back to an invalid argument, whereas entries that open a source or write the document
// pass PDFCORE_DAMAGED.
int32_t Building(PDFCoreDocument* document, const auto& body, int32_t fallback = PDFCORE_INVALID_ARGUMENT) {
    return Guarded(document, fallback, [&] {
        RequireState(document->builder.has_value());
        // The body may change the document, so pieces kept from an earlier PDFCore_GetDocument
        // would be out of date. They go even if the body then fails.
        document->written.clear();
        body(*document->builder);
    });
}

// For questions that a loaded document and one being built can both answer.
int32_t Inspecting(PDFCoreDocument* document, const auto& body) {
    return Guarded(document, PDFCORE_DAMAGED, [&] {
        RequireState(document->reader || document->builder);
        body(document->reader ? document->reader->Document() : document->builder->Document());
    });
}

// False when the caller wants no more pages.
bool DeliverPage(Page page, const PageImage& image, PDFCorePageInfo info, void* context, PDFCorePageCallback onPage) {
    const Size size = ShownSize(page);
    info.imageKind = image.kind;
    info.pageWidth = size.width;
    info.pageHeight = size.height;
    const ByteView dib = image.dib.view.Bytes();
    // The bytes belong to the image, which the caller drops after this call, so the callback must
    // copy what it wants to keep.
    const int32_t answer = onPage(context, dib.data(), static_cast<uint32_t>(dib.size()), PDFCORE_IMAGE_DIB, &info);
    // There are three outcomes: continue gives true, stop gives false without an error, and any
    // other answer makes the entry fail.
    if (answer != PDFCORE_PAGE_CONTINUE && answer != PDFCORE_PAGE_STOP) {
        throw ModuleError(PDFCORE_CALLBACK_FAILED, "the page was refused");
    }
    return answer == PDFCORE_PAGE_CONTINUE;
}

void CheckFile(bool succeeded) {
    if (succeeded) return;
    // Read before the exception is built, since further system calls could overwrite the reason.
    const DWORD reason = ::GetLastError();
    throw ModuleError(PDFCORE_FILE_ERROR, "cannot write the file", reason);
}

}  // namespace

PDFCoreDocument* PDFCore_Init(int32_t* result, ModuleLogCallback log, void* logContext, uint32_t* lastError) {
    PDFCoreDocument* document = nullptr;
    // There is no handle yet to hold the last error, so it goes to the caller's own variable.
    const int32_t code = RunGuarded({log, logContext, lastError}, PDFCORE_OUT_OF_MEMORY, [&] {
        document = new PDFCoreDocument{log, logContext};
    });
    // The result is optional; a caller without it can tell a failure by the null handle.
    if (result) *result = code;
    return document;
}

void PDFCore_Destroy(PDFCoreDocument* document) {
    // A null handle does no harm, as delete ignores it.
    delete document;
}

int32_t PDFCore_GetLastError(PDFCoreDocument* document, uint32_t* lastError) {
    // Stays outside Guarded, which hands the very field that is read here to RunGuarded.
    if (!document || !lastError) return PDFCORE_NULL_ARGUMENT;
    *lastError = document->lastError;
    return PDFCORE_OK;
}

int32_t PDFCore_LoadDocument(PDFCoreDocument* document, const void* source, uint32_t size, const char* password) {
    return Guarded(document, PDFCORE_DAMAGED, [&] {
        RequireState(!document->builder);
        // A handle can load again, and the new reader takes the old one's place. Null is found
        // before the old reader is dropped, but if opening the new source fails, the handle is
        // left without a document.
        document->reader.emplace(Required(source), size, TextOrEmpty(password));
    });
}

int32_t PDFCore_ReadPageImage(PDFCoreDocument* document, int32_t page, int32_t convertMode, const char* renderOptions,
                              void* context, PDFCorePageCallback onPage, int32_t, int32_t) {
    return Reading(document, [&](Reader& reader) {
        // Checked before the converter is made, so that no page is converted without a receiver.
        Required(onPage);
        Reader::Converter converter(reader, convertMode, RenderOptions::Parse(TextOrEmpty(renderOptions)));
        const auto count = static_cast<int32_t>(reader.Document().getAllPages().size());
        const auto deliver = [&](int32_t index, PageImage image) {
            return DeliverPage(PageAt(reader.Document(), index), image, {.pageIndex = index, .pageCount = count},
                               context, onPage);
        };
        // A page from 0 up asks for that page alone, and then it makes no difference whether the
        // callback answers continue or stop. A negative one asks for all pages, each delivered
        // through the same function.
        if (page >= 0) {
            deliver(page, converter.Convert(page));
            return;
        }
        converter.ConvertAll(deliver);
    });
}

int32_t PDFCore_GetPdfInfo(PDFCoreDocument* document, void* context, PDFCoreInfoCallback onInfo) {
    return Reading(document, [&](Reader& reader) {
        // Here 0 means success, and any other answer fails the entry.
        if (Required(onInfo)(context, reader.InfoJson().c_str()) != 0) {
            throw ModuleError(PDFCORE_CALLBACK_FAILED, "the information was refused");
        }
    });
}

int32_t PDFCore_GetContentType(PDFCoreDocument* document, uint32_t* type) {
    return Reading(document, [&](Reader& reader) { *Required(type) = reader.ContentType(); });
}

int32_t PDFCore_GetPageCount(PDFCoreDocument* document, uint32_t* count) {
    return Inspecting(document, [&](QPDF& pdf) { *Required(count) = static_cast<uint32_t>(pdf.getAllPages().size()); });
}

int32_t PDFCore_GetPageRotation(PDFCoreDocument* document, int32_t page, int32_t* rotation) {
    return Inspecting(document,
                      [&](QPDF& pdf) { *Required(rotation) = QuarterTurns(PageAt(pdf, page)) * kQuarterTurn; });
}

int32_t PDFCore_GetPageCropBox(PDFCoreDocument* document, int32_t page, float* left, float* bottom, float* right,
                               float* top) {
    return Inspecting(document, [&](QPDF& pdf) {
        // The values are written one after another, so a null pointer fails the entry after those
        // before it were filled: with right null, left and bottom are already set.
        const Box box = CropBox(PageAt(pdf, page));
        *Required(left) = static_cast<float>(box.llx);
        *Required(bottom) = static_cast<float>(box.lly);
        *Required(right) = static_cast<float>(box.urx);
        *Required(top) = static_cast<float>(box.ury);
    });
}

int32_t PDFCore_GetPageAnnotCount(PDFCoreDocument* document, int32_t page, int32_t* count) {
    return Inspecting(
        document, [&](QPDF& pdf) { *Required(count) = static_cast<int32_t>(Annotations(PageAt(pdf, page)).size()); });
}

int32_t PDFCore_CreateDocument(PDFCoreDocument* document, const char* settings) {
    return Guarded(document, PDFCORE_INVALID_ARGUMENT, [&] {
        // A handle takes one new document in its life. If the settings are refused no builder is
        // left behind, and the call can be repeated.
        RequireState(!document->reader && !document->builder);
        document->builder.emplace(DocumentSettings::Parse(TextOrEmpty(settings)));
    });
}

int32_t PDFCore_InsertBlankPage(PDFCoreDocument* document, int32_t position, double width, double height,
                                int32_t rotation) {
    return Building(document, [&](Builder& builder) {
        builder.InsertBlankPage(position, {width, height}, QuarterTurnsOf(rotation));
    });
}

int32_t PDFCore_InsertImagePageFromDIB(PDFCoreDocument* document, int32_t position, const void* dib, uint64_t size) {
    return Building(document,
                    [&](Builder& builder) { builder.InsertImagePage(position, ViewRaster(Required(dib), size)); });
}

int32_t PDFCore_DeletePage(PDFCoreDocument* document, int32_t page) {
    return Building(document, [&](Builder& builder) { builder.DeletePage(page); });
}

int32_t PDFCore_MovePages(PDFCoreDocument* document, const int32_t* pages, uint32_t count, int32_t position) {
    return Building(document, [&](Builder& builder) { builder.MovePages(ListOf(pages, count), position); });
}

int32_t PDFCore_AddDIBToPage(PDFCoreDocument* document, const int32_t* pages, uint32_t count, const char* placement,
                             const void* dib, uint64_t size) {
    return Building(document, [&](Builder& builder) {
        // All arguments are evaluated before DrawImage starts, so a placement or raster that is
        // refused leaves the pages as they were.
        builder.DrawImage(ListOf(pages, count), ViewRaster(Required(dib), size), ParsePlacement(Required(placement)));
    });
}

int32_t PDFCore_AddTextToPage(PDFCoreDocument* document, const int32_t* pages, uint32_t count, const char* words) {
    return Building(document,
                    [&](Builder& builder) { builder.DrawWords(ListOf(pages, count), ParseWords(Required(words))); });
}

int32_t PDFCore_PrepareTextCustomFont(PDFCoreDocument* document, const char* words) {
    // Draws nothing: the words only have their characters looked up in the font for invisible
    // text, whatever their boxes and render modes are.
    return Building(document, [&](Builder& builder) { builder.PrepareWords(ParseWords(Required(words))); });
}

int32_t PDFCore_MergePdfPages(PDFCoreDocument* document, int32_t position, const void* source, uint32_t size,
                              const char* password, const uint32_t* pages, uint32_t count, uint32_t firstSource) {
    const auto merge = [&](Builder& builder) {
        std::vector<std::string> passwords = {TextOrEmpty(password)};
        const std::optional<Encryption>& encryption = builder.Settings().encryption;
        // The first source may also be opened with the owner password that the new document was
        // given, in addition to the password passed in.
        if (firstSource && encryption) passwords.push_back(encryption->ownerPassword);
        // Opened anew for each call, because InsertPages alters its source. It may be closed when
        // the merge ends, as the builder no longer needs it then.
        const OpenedDocument opened = OpenDocument(OpenInput(Required(source), size), passwords);

        std::vector<uint32_t> all(opened.document->getAllPages().size());
        // A count of 0 asks for the whole source, and pages may then be null: a source of three
        // pages gives 0, 1, 2.
        std::iota(all.begin(), all.end(), 0);
        builder.InsertPages(position, *opened.document, count != 0 ? ListOf(pages, count) : all);
    };
    return Building(document, merge, PDFCORE_DAMAGED);
}

int32_t PDFCore_ReplacePdfPages(PDFCoreDocument* document, const void* source, uint32_t size, const char* password,
                                const int32_t* sourcePages, const int32_t* positions, uint32_t count, uint32_t) {
    const auto replace = [&](Builder& builder) {
        const OpenedDocument opened = OpenDocument(OpenInput(Required(source), size), {TextOrEmpty(password)});
        // The lists are matched by index: with positions 4, 1 and source pages 0, 2, page 4
        // becomes the source's page 0 and page 1 its page 2. Each step puts one page in and takes
        // one out, so later positions still hold.
        builder.ReplacePages(ListOf(positions, count), *opened.document, ListOf(sourcePages, count));
    };
    return Building(document, replace, PDFCORE_DAMAGED);
}

int32_t PDFCore_DeletePageAnnot(PDFCoreDocument* document, int32_t page, int32_t annotation) {
    return Building(document, [&](Builder& builder) {
        // DeleteAnnotations takes an index that matches nothing as nothing to delete, so one out
        // of range has to be reported here.
        if (annotation < 0 || annotation >= std::ssize(Annotations(PageAt(builder.Document(), page)))) {
            throw ModuleError(PDFCORE_INVALID_ARGUMENT, "there is no such annotation");
        }
        builder.DeleteAnnotations(
            page, [&](const QPDFObjectHandle&, size_t index) { return index == static_cast<size_t>(annotation); });
    });
}

int32_t PDFCore_DeletePageAnnotExceptTypes(PDFCoreDocument* document, int32_t page, const char* types) {
    return Building(document, [&](Builder& builder) {
        const std::vector<std::string> kept = SplitString(TextOrEmpty(types), ',');
        builder.DeleteAnnotations(page, [&](const QPDFObjectHandle& annotation, size_t) {
            // The types come without their slash: "Link,Widget" keeps links and form widgets and
            // deletes the rest. An annotation whose /Subtype is not a name matches none of them
            // and is deleted too.
            return std::ranges::none_of(kept, [&](const std::string& type) {
                return Entry(annotation, "/Subtype").isNameAndEquals('/' + type);
            });
        });
    });
}

// Meant for two calls: one with a null buffer, which writes the document, reports its size and
// keeps the pieces, and one with a buffer, which receives those very bytes. It uses Guarded
// because Building would clear the kept pieces in between.
int32_t PDFCore_GetDocument(PDFCoreDocument* document, void* buffer, uint64_t bufferSize, uint64_t* size) {
    return Guarded(document, PDFCORE_DAMAGED, [&] {
        RequireState(document->builder.has_value());
        // Taking the pieces out means that they are gone after this call, however it ends, unless
        // the null-buffer branch puts them back.
        std::vector<ByteVector> pieces = std::exchange(document->written, {});
        if (pieces.empty()) {
            // Each piece is copied, because Builder::Write reuses its buffer for the next.
            document->builder->Write([&](ByteView piece) { pieces.emplace_back(piece.begin(), piece.end()); });
        }
        uint64_t total = 0;
        for (const ByteVector& piece : pieces) {
            total += piece.size();
        }
        // Set before the buffer is checked, so a caller with 200000 bytes for a document of 300000
        // still learns the size. The pieces are dropped then, and the next call writes the
        // document again.
        if (size) *size = total;
        if (!buffer) {
            document->written = std::move(pieces);
            return;
        }

        if (bufferSize < total) throw ModuleError(PDFCORE_INVALID_ARGUMENT, "the buffer is too small");
        auto* next = static_cast<uint8_t*>(buffer);
        for (ByteVector& piece : pieces) {
            // Moving each piece into a temporary frees it once it is copied, so memory shrinks as
            // the caller's buffer fills.
            next = std::ranges::copy(ByteVector(std::move(piece)), next).out;
        }
    });
}

int32_t PDFCore_WriteDocument(PDFCoreDocument* document, void* context, PDFCoreChunkSink sink) {
    const auto write = [&](Builder& builder) {
        builder.Write([&](ByteView piece) {
            // The sink is checked when the first piece arrives, so a document without pages fails
            // for that reason first. A false answer ends the writing, but the pieces before it
            // have already been handed over.
            if (!Required(sink)(context, piece.data(), piece.size())) {
                throw ModuleError(PDFCORE_CALLBACK_FAILED, "a part of the document was refused");
            }
        });
    };
    return Building(document, write, PDFCORE_DAMAGED);
}

int32_t PDFCore_WriteToFile(PDFCoreDocument* document, const char* path) {
    const auto write = [&](Builder& builder) {
        // CREATE_ALWAYS empties an existing file at once, and a share mode of 0 keeps others from
        // opening it until the handle closes.
        const UniqueHandle file = CreateFileUtf8(Required(path), GENERIC_WRITE, 0, CREATE_ALWAYS);
        CheckFile(static_cast<bool>(file));
        builder.Write([&](ByteView piece) { CheckFile(WriteAll(file.get(), piece)); });
        // Windows may still hold written data in its cache; flushing brings out a late disk error
        // while it can still be reported.
        CheckFile(::FlushFileBuffers(file.get()));
    };
    return Building(document, write, PDFCORE_DAMAGED);
}
