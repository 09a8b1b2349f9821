/*
 * Reads, counts, classifies, merges and splits PDFs by calling the PDF module through a
 * PdfDocument that lives for one operation. An operation resolves the module's entries, opens a
 * document, gives it the source bytes and only then asks for results. Page images and document
 * information come back through callbacks that share a Conversion, while a new PDF comes back in
 * chunks that are joined at the end. Failures travel as module result numbers until Conclude turns
 * them into an error text and an ErrorCode. The path of the serving module is shared by the
 * process and guarded by a mutex.
 */
#include "addons/pdf_front.h"

#include <json/value.h>

#include <mutex>

#include "addons/pdf_document.h"
#include "foundation/image_file_type.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/secrets.h"
#include "foundation/string_utils.h"

namespace {

constexpr int32_t kAllPages = -1;
constexpr int32_t kAtTheEnd = -1;
constexpr int32_t kCallbackFailed = -1;
constexpr size_t kMaxPasswordLength = 259;

struct ReadOptions {
    int32_t convertMode = PDFCORE_CONVERT_AUTO;
    std::string renderOptions = "{}";
    std::string password;
    bool renderAnnotations = false;
    bool keepSource = false;
};

ReadOptions ParseReadOptions(std::string_view text) {
    ReadOptions options;
    const Json::Value root = ParseJsonObject(text);
    // A convertMode that is no integer, such as the text "1", is passed over, and the automatic
    // mode stays.
    if (root["convertMode"].isInt()) options.convertMode = root["convertMode"].asInt();
    options.password = JsonText(root, "password");
    const Json::Value& render = root["renderOptions"];
    if (render.isObject()) options.renderOptions = SerializeJson(render);
    options.renderAnnotations = JsonFlag(render, "renderAnnotations");

    // A kept page stands in for its image on saving, so the two must look alike.
    const bool showsWholePages =
        options.convertMode == PDFCORE_CONVERT_RENDER_ALL || options.convertMode == PDFCORE_CONVERT_AUTO;
    // The automatic mode with preserveUnmodifiedOnSave keeps the source, but with renderGrayscale
    // added it does not, as the grey image would differ from a page in colour.
    options.keepSource =
        showsWholePages && JsonFlag(root, "preserveUnmodifiedOnSave") && !JsonFlag(render, "renderGrayscale");
    return options;
}

// What the module's callbacks share during one conversion.
struct Conversion {
    // Both references are to members of the front, so a Conversion must not outlive the operation
    // that made it.
    const PageHandler& handler;
    std::string& infoText;
    int32_t wantedPage = kAllPages;
    int32_t pageTotal = 0;
};

// An exception must not pass through the module.
int32_t Shielded(const auto& body) noexcept {
    try {
        body();
        return 0;
    } catch (...) {
        return kCallbackFailed;
    }
}

// Copies the text into the front's m_infoText, so it need not outlast the call. The context is the
// Conversion that ConvertPDF passes along.
int32_t FunReadPdfInfoCallBack(void* context, const char* text) {
    Log(LogLevel::Debug, "FunReadPdfInfoCallBack");
    if (!context || !text) {
        Log(LogLevel::Debug, "NULL callback in FunReadPdfInfoCallBack");
        return kCallbackFailed;
    }
    return Shielded([&] { static_cast<Conversion*>(context)->infoText = text; });
}

// Builds a record for one image, drops it if its page is not wanted, and otherwise hands it to the
// page handler. The return value tells the module to go on, to stop, or that the page or the
// callback failed.
int32_t FunGetExtractedImageCallback(void* context, const void* data, uint32_t size, int32_t type,
                                     const PDFCorePageInfo* info) {
    SPageRecord record;
    record.total = info->pageCount;
    record.index = info->pageIndex;
    record.rotation = info->rotation;
    record.data = {static_cast<const uint8_t*>(data), size};
    record.dataType = type;
    record.pageWidth = static_cast<int32_t>(info->pageWidth);
    record.pageHeight = static_cast<int32_t>(info->pageHeight);
    const bool showsWholePage = info->imageKind == PDFCORE_KIND_RENDERED || info->imageKind == PDFCORE_KIND_WHOLE_PAGE;
    record.sourceKind = showsWholePage ? kSourceKindPdfImage : ToInt(ImageFileType::Pdf);

    Log(LogLevel::Debug, "FunGetExtractedImageCallback");
    Log(LogLevel::Debug, "page:%d type:%d size:%u rotation:%d pagew:%d pageh:%d imageindex:%d pages:%d\r\n",
        record.index, type, size, record.rotation, record.pageWidth, record.pageHeight, info->imageIndex, record.total);
    // Tested before the context is used, so a page without an image neither reaches the handler
    // nor sets pageTotal.
    if (type == PDFCORE_IMAGE_NONE) return PDFCORE_PAGE_UNUSABLE;
    if (!data || !context) {
        Log(LogLevel::Debug, "NULL callback in FunGetExtractedImageCallback");
        return kCallbackFailed;
    }

    Conversion& conversion = *static_cast<Conversion*>(context);
    // Taken before the filter below, because HasAnnotations later walks the whole document even
    // when one page is wanted.
    conversion.pageTotal = record.total;
    // With page 2 wanted out of 5, pages 0 and 1 are passed over, page 2 goes to the handler and
    // page 3 stops the reading. Stopping waits for a higher index, so further images of page 2
    // still get through.
    if (const int32_t wanted = conversion.wantedPage; wanted >= 0) {
        if (wanted >= record.total || record.index > wanted) return PDFCORE_PAGE_STOP;
        if (record.index < wanted) return PDFCORE_PAGE_CONTINUE;
    }
    const int32_t failure = Shielded([&] {
        if (conversion.handler) conversion.handler(record, PageEventKind::PdfPageImage);
    });
    if (failure) return failure;
    // The handler answers through record.result: a refusal stops the reading, while an exception
    // has already left as kCallbackFailed above.
    return record.result == ErrorCode::Success ? PDFCORE_PAGE_CONTINUE : PDFCORE_PAGE_STOP;
}

// Answers 1 for a chunk taken and 0 for a failure, the reverse of FunReadPdfInfoCallBack, where 0
// is success.
int32_t AppendChunk(void* context, const void* data, uint64_t size) {
    if (!context) return 0;
    GlobalBlock chunk = GlobalBlock::CopyOf(BytesAt(data, size));
    return chunk &&
           Shielded([&] { static_cast<std::vector<GlobalBlock>*>(context)->push_back(std::move(chunk)); }) == 0;
}

// Adds up the sizes first so that the result is allocated once: chunks of 4096 and 100 bytes give
// a block of 4196. No bytes and a failed allocation both give a false block, which Assemble
// reports as a lack of memory.
GlobalBlock JoinChunks(std::vector<GlobalBlock> chunks) {
    size_t size = 0;
    for (const GlobalBlock& chunk : chunks) {
        size += chunk.size();
    }
    GlobalBlock whole = size != 0 ? GlobalBlock::Allocate(size) : GlobalBlock();
    if (!whole) return {};
    uint8_t* next = whole.data();
    for (GlobalBlock& chunk : chunks) {
        next = std::ranges::copy(chunk, next).out;
        chunk.reset();
    }
    return whole;
}

// An empty source fails as damaged, and one whose size exceeds 32 bits as too large, both without
// reaching the module.
int32_t Load(const PdfDocument& document, const PdfSource& source, const std::string& password) {
    return CallWithPdfBytes(source.Content(), [&](const void* bytes, uint32_t size) {
        return document.Call(&PdfEntries::PDFCore_LoadDocument, bytes, size, password.c_str());
    });
}

enum class SourceOrder : uint32_t { Later = 0, First = 1 };

// No listed pages means all.
int32_t AppendPages(const PdfDocument& document, ByteView pdf, const std::string& password,
                    std::span<const uint32_t> pages, SourceOrder order) {
    // Must come before CallWithPdfBytes, which would answer PDFCORE_DAMAGED, whereas here an empty
    // view simply adds no page.
    if (pdf.empty()) return PDFCORE_OK;
    return CallWithPdfBytes(pdf, [&](const void* bytes, uint32_t size) {
        return document.Call(&PdfEntries::PDFCore_MergePdfPages, kAtTheEnd, bytes, size, password.c_str(), pages.data(),
                             static_cast<uint32_t>(pages.size()), ToInt(order));
    });
}

bool HasAnnotations(const PdfDocument& document, int32_t pageCount) {
    for (int32_t page = 0; page < pageCount; ++page) {
        // Starts at 0 for each page, so a count that the module does not write is taken as no
        // annotations.
        int32_t count = 0;
        document.Call(&PdfEntries::PDFCore_GetPageAnnotCount, page, &count);
        if (count > 0) return true;
    }
    return false;
}

// The handler is called without a test, so the caller must have checked that there is one. No
// module code lies between, so an exception may pass to the caller.
void RaiseSource(const PageHandler& handler, const PdfSource& source, const std::string& password,
                 bool hasAnnotations) {
    SPageRecord record;
    record.data = source.Content();
    record.sourceKind = ToInt(ImageFileType::Pdf);
    record.password = password.substr(0, kMaxPasswordLength);
    record.hasAnnotations = hasAnnotations;
    handler(record, PageEventKind::PdfSource);
}

}  // namespace

ErrorCode CPDFAddOn::ConvertPDF(const PdfSource& source, std::optional<uint32_t> wantedPage,
                                std::string_view readOptions) {
    Log(LogLevel::Debug, "ConvertPDFInner size:%d readOptions=%s", static_cast<int>(source.Content().size()),
        TextForLog(readOptions).c_str());
    const ReadOptions options = ParseReadOptions(readOptions);
    const std::optional<PdfEntries> entries = ResolveEntries("ConvertPDFInner");
    if (!entries) return ErrorCode::PdfModuleLoadFailed;

    // Otherwise a PDF that fails to load would leave the information of the conversion before it.
    m_infoText.clear();
    Conversion conversion = {m_pageHandler, m_infoText, wantedPage ? static_cast<int32_t>(*wantedPage) : kAllPages};
    bool hasAnnotations = false;
    // The lambda bounds the document's life: it has ended before the source is raised, and the
    // early returns still pass through the log and Conclude below.
    const int32_t result = [&] {
        const PdfDocument document(*entries);
        if (const int32_t failure = Load(document, source, options.password)) return failure;
        if (const int32_t failure =
                document.Call(&PdfEntries::PDFCore_GetPdfInfo, &conversion, FunReadPdfInfoCallBack)) {
            return failure;
        }
        const int32_t read =
            document.Call(&PdfEntries::PDFCore_ReadPageImage, conversion.wantedPage, options.convertMode,
                          options.renderOptions.c_str(), &conversion, FunGetExtractedImageCallback, 0, 1);
        // Asked while the document is open, and only where it matters: the source is to be kept
        // and the images were drawn without annotations. With renderAnnotations set the flag stays
        // false.
        hasAnnotations = read == PDFCORE_OK && options.keepSource && !options.renderAnnotations &&
                         HasAnnotations(document, conversion.pageTotal);
        return read;
    }();
    Log(LogLevel::Debug, "ConvertPDFInner ret=%d", result);

    if (result == PDFCORE_OK && options.keepSource && m_pageHandler) {
        RaiseSource(m_pageHandler, source, options.password, hasAnnotations);
    }
    return Conclude(result, Purpose::Load);
}

AddOnResult<uint32_t> CPDFAddOn::GetPDFPageCount(ByteView pdf, const std::string& password) {
    return CountPages("GetPDFPageCount", PdfSource::Bytes(pdf), password);
}

AddOnResult<uint32_t> CPDFAddOn::PDFPageCount(const PdfSource& source, const std::string& password) {
    return CountPages("PDFPageCount", source, password);
}

// The operation name serves only the error text of ResolveEntries.
AddOnResult<uint32_t> CPDFAddOn::CountPages(const char* operation, const PdfSource& source,
                                            const std::string& password) {
    const std::optional<PdfEntries> entries = ResolveEntries(operation);
    if (!entries) return {ErrorCode::PdfModuleLoadFailed};

    const PdfDocument document(*entries);
    uint32_t count = 0;
    int32_t result = Load(document, source, password);
    if (result == PDFCORE_OK) result = document.Call(&PdfEntries::PDFCore_GetPageCount, &count);
    // A partly read PDF passes as success here, while ConvertPDF and GetContentType hand that
    // result to Conclude unchanged.
    return {Conclude(result == PDFCORE_PARTLY_READ ? PDFCORE_OK : result, Purpose::Load), count};
}

AddOnResult<uint32_t> CPDFAddOn::PDFType(const PdfSource& source, const std::string& password) {
    return GetContentType("PDFType", source, password);
}

AddOnResult<bool> CPDFAddOn::IsPDFRasterizationRequired(const PdfSource& source, const std::string& password) {
    const AddOnResult<uint32_t> type = GetContentType("IsPDFRasterizationRequired", source, password);
    if (!type) return {type.code};
    LogTrace("Pdf file get content type %d", static_cast<int>(type.value));
    return {ErrorCode::Success, type.value != PDFCORE_CONTENT_IMAGES};
}

AddOnResult<uint32_t> CPDFAddOn::GetContentType(const char* operation, const PdfSource& source,
                                                const std::string& password) {
    const std::optional<PdfEntries> entries = ResolveEntries(operation);
    if (!entries) return {ErrorCode::PdfModuleLoadFailed};

    const PdfDocument document(*entries);
    uint32_t type = 0;
    int32_t result = Load(document, source, password);
    if (result == PDFCORE_OK) result = document.Call(&PdfEntries::PDFCore_GetContentType, &type);
    // Passes as success, and `type` then holds 0 unless the module wrote to it.
    if (result == PDFCORE_NEEDS_BYTES) result = PDFCORE_OK;
    // Replaced before Conclude, so that the error text and the returned code carry the same
    // number.
    if (result == PDFCORE_NULL_ARGUMENT) result = ToInt(ErrorCode::AddOnFailed);
    return {Conclude(result, Purpose::Load), type};
}

AddOnResult<GlobalBlock> CPDFAddOn::CombinerMergePdfPages(ByteView first, const std::string& firstPassword,
                                                          ByteView second, const std::string& secondPassword,
                                                          const std::string& settings) {
    // The module takes its settings as JSON, so empty ones become an empty object. AppendPages
    // adds at the end, so the order of the two calls is the page order of the result.
    return Assemble(settings.empty() ? "{}" : settings, [&](const PdfDocument& document) {
        if (const int32_t failure = AppendPages(document, first, firstPassword, {}, SourceOrder::First)) return failure;
        return AppendPages(document, second, secondPassword, {}, SourceOrder::Later);
    });
}

AddOnResult<GlobalBlock> CPDFAddOn::JoinOnePagePdfs(std::span<const ByteView> pdfs) {
    return Assemble("{}", [&](const PdfDocument& document) {
        for (uint32_t joined = 0; const ByteView pdf : pdfs) {
            const SourceOrder order = joined == 0 ? SourceOrder::First : SourceOrder::Later;
            if (const int32_t failure = AppendPages(document, pdf, {}, {}, order)) return failure;
            uint32_t count = 0;
            if (const int32_t failure = document.Call(&PdfEntries::PDFCore_GetPageCount, &count)) return failure;
            // Each PDF must raise the total by exactly one. If the second has two pages, the count
            // is 3 where 2 is expected; if it is an empty view, the count stays 1. Both fail the
            // join.
            if (count != ++joined) return int32_t{PDFCORE_INVALID_ARGUMENT};
        }
        return int32_t{PDFCORE_OK};
    });
}

AddOnResult<GlobalBlock> CPDFAddOn::SplitPdfPages(ByteView pdf, const std::string& password,
                                                  std::span<const uint32_t> pages) {
    return Assemble("{}", [&](const PdfDocument& document) {
        return AppendPages(document, pdf, password, pages, SourceOrder::First);
    });
}

// Takes a new document through its life: create it with the settings, let `addPages` fill it,
// write it out through AppendChunk. The first result other than PDFCORE_OK skips the later steps,
// so a half-filled document is not written.
AddOnResult<GlobalBlock> CPDFAddOn::Assemble(const std::string& settings, const Step& addPages) {
    const std::optional<PdfEntries> entries = ResolveEntries("CombinerMergePdfPages");
    if (!entries) return {ErrorCode::PdfModuleLoadFailed};

    const PdfDocument document(*entries);
    std::vector<GlobalBlock> chunks;
    int32_t result = document.Call(&PdfEntries::PDFCore_CreateDocument, settings.c_str());
    if (result == PDFCORE_OK) result = addPages(document);
    if (result == PDFCORE_OK) result = document.Call(&PdfEntries::PDFCore_WriteDocument, &chunks, AppendChunk);
    if (result != PDFCORE_OK) return {Conclude(result, Purpose::Save)};

    GlobalBlock pdf = JoinChunks(std::move(chunks));
    if (!pdf) return {Conclude(PDFCORE_OUT_OF_MEMORY, Purpose::Save)};
    return {ErrorCode::Success, std::move(pdf)};
}

// Returns the entries only if the set is complete; nullopt comes with the error text already set,
// so callers just return PdfModuleLoadFailed.
std::optional<PdfEntries> CPDFAddOn::ResolveEntries(const char* operation) {
    // The module that loaded first serves the process, whichever a front names later. The lock is not held while a
    // module is taken, which may wait for the calls of others to end.
    static std::mutex mutex;
    static std::string servingPath;

    std::string path;
    {
        const std::lock_guard lock(mutex);
        path = servingPath;
    }
    // m_customDllPath counts only until a module has been loaded in this process; from then on the
    // remembered path is used.
    const LoadedAddOn loaded = path.empty() ? LoadAddOnModule(m_customDllPath) : LoadedAddOn{UseModule(path), path};
    if (!loaded.handle) {
        SetErrorString(FormatString("Failed to load %s. The file is missing.", loaded.path.c_str()));
        return std::nullopt;
    }
    if (path.empty()) {
        const std::lock_guard lock(mutex);
        // Tested again because another thread may have set the path while no lock was held; the
        // first one stays.
        if (servingPath.empty()) servingPath = loaded.path;
    }
    if (PdfEntries entries = {loaded.handle}; entries.IsComplete()) return entries;
    LogMissingEntry();
    SetErrorString(FormatString("Failed to GetProcAddress in %s.", operation));
    return std::nullopt;
}

// Sets the error text and returns the result's number unchanged, which is why callers can compare
// it with constants such as kPdfWrongPassword. PDFCORE_UNEXPLAINED clears the text as success
// does, but its number is still returned.
ErrorCode CPDFAddOn::Conclude(int32_t result, Purpose purpose) {
    const bool needsRendering = result == PDFCORE_NEEDS_RENDERING || result == PDFCORE_RENDERING_OFF;
    if (result == PDFCORE_OK || result == PDFCORE_UNEXPLAINED) {
        SetErrorString({});
    } else if (result == PDFCORE_WRONG_PASSWORD) {
        SetErrorString("Failed to read the PDF file because it's encrypted and the correct password is not provided.");
    } else if (result == PDFCORE_XFA_FORM) {
        SetErrorString("PDFs containing XFA (XML Forms Architecture) forms are not supported.");
    } else if (needsRendering && purpose == Purpose::Load) {
        // The advice is about reading, so the same results on saving get the general text below.
        SetErrorString(
            "The text-based PDF file was not imported correctly because ConvertMode was set to CM_IMAGEONLY, which "
            "means that PDF rasterization is turned off. Set ConvertMode to Halvorine.KVT.EnumKVT_ConvertMode.CM_AUTO "
            "to enable it.");
    } else {
        SetErrorString(FormatString("Failed to %s pdf(%d).", purpose == Purpose::Load ? "load" : "save", result));
    }
    return static_cast<ErrorCode>(result);
}
