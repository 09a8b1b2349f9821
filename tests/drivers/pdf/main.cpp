// usage: pdf_driver REQUESTS.json
// Runs an array of requests through the PDF front, and prints an array of their answers. Images are BMP files.
#include <json/value.h>

#include <cstdio>
#include <cstdlib>

#include "addons/pdf_front.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "foundation/text_encoding.h"
#include "imagestore/image_list.h"
#include "imaging/dib.h"

namespace {

GlobalBlock Read(const Json::Value& path) {
    return ReadFileToGlobal(path.asString());
}

// A PDF to read, as the service reads one that a page names: through a read-only view of the file that it opened.
std::optional<FileView> Open(const Json::Value& path) {
    UniqueHandle file = OpenFileForReading(path.asString());
    return file ? FileView::Of(std::move(file)) : std::nullopt;
}

void WriteBmp(const std::string& path, ByteView dib) {
    const DibView view = DibView::Of(dib).value();
    BITMAPFILEHEADER header = {.bfType = 'B' | 'M' << 8, .bfSize = static_cast<DWORD>(sizeof header + dib.size())};
    header.bfOffBits = static_cast<DWORD>(header.bfSize - view.Bits().size());
    WriteBufferToFile(path, BytesOf(header));
    WriteBufferToFile(path, dib, sizeof header);
}

ErrorCode Store(const AddOnResult<GlobalBlock>& pdf, const Json::Value& request) {
    return pdf ? WriteBufferToFile(request["to"].asString(), pdf.value) : pdf.code;
}

ErrorCode Save(CPDFAddOn& front, const Json::Value& request) {
    CMultiImageTWAIN list;
    std::vector<CCachedImagePtr> images;
    for (const Json::Value& path : request["images"]) {
        const GlobalBlock bmp = Read(path);
        const std::optional<AddedImage> added =
            bmp ? list.AddImage({GlobalBlock::CopyOf(bmp.bytes().subspan(sizeof(BITMAPFILEHEADER)))}) : std::nullopt;
        images.push_back(added ? list.GetImage(added->number) : nullptr);
    }
    const PdfSaveOptions options = {.settings = SerializeJson(request["settings"]),
                                    .pdfInfos = SerializeJson(request["infos"]),
                                    .ocrOutputFormat = static_cast<OcrOutputFormat>(request["ocrFormat"].asInt()),
                                    .loadKeptSource = ReadFileToGlobal};
    if (request["inMemory"].asBool()) return Store(front.SaveToPdfInMemory(std::move(images), options), request);
    return front.SaveToPdfFile(request["to"].asString(), std::move(images), options);
}

ErrorCode Query(CPDFAddOn& front, const std::string& operation, const Json::Value& request, Json::Value& answer) {
    const std::optional<FileView> file = Open(request["pdf"]);
    if (!file) return ErrorCode::FileReadError;
    const PdfSource pdf = PdfSource::Bytes(file->bytes());
    const std::string password = request["password"].asString();
    const auto tell = [&](const auto& result) {
        answer["value"] = result.value;
        return result.code;
    };
    if (operation == "count") return tell(front.PDFPageCount(pdf, password));
    if (operation == "type") return tell(front.PDFType(pdf, password));
    if (operation == "needsRendering") return tell(front.IsPDFRasterizationRequired(pdf, password));
    const Json::Value& page = request["page"];
    return front.ConvertPDF(pdf, page.isNull() ? std::nullopt : std::optional(page.asUInt()),
                            SerializeJson(request["options"]));
}

ErrorCode Run(CPDFAddOn& front, const Json::Value& request, Json::Value& answer) {
    const std::string operation = request["do"].asString();
    const std::string password = request["password"].asString();
    if (operation == "save") return Save(front, request);
    if (operation == "convert" || operation == "count" || operation == "type" || operation == "needsRendering") {
        return Query(front, operation, request, answer);
    }
    if (operation == "merge") {
        return Store(front.CombinerMergePdfPages(Read(request["first"]), "", Read(request["pdf"]), password,
                                                 SerializeJson(request["settings"])),
                     request);
    }
    std::vector<uint32_t> pages;
    for (const Json::Value& page : request["pages"]) {
        pages.push_back(page.asUInt());
    }
    return Store(front.SplitPdfPages(Read(request["pdf"]), password, pages), request);
}

void Note(const SPageRecord& record, PageEventKind kind, const Json::Value& request, Json::Value& answer) {
    if (kind == PageEventKind::Progress) {
        answer["progress"].append(record.index);
    } else if (kind == PageEventKind::PdfSource) {
        answer["kept"]["size"] = record.data.size();
        answer["kept"]["password"] = record.password;
        answer["kept"]["hasAnnotations"] = record.hasAnnotations;
    } else {
        WriteBmp(request["to"].asString() + std::to_string(record.index) + ".bmp", record.data);
        Json::Value& page = answer["pages"].append(Json::Value());
        page["index"] = record.index;
        page["total"] = record.total;
        page["sourceKind"] = record.sourceKind;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return EXIT_FAILURE;
    const Json::Value requests = ParseJsonStrict(ReadWholeFile(WStringToUtf8(argv[1])).value()).value();
    Json::Value answers;
    for (const Json::Value& request : requests) {
        Json::Value& answer = answers.append(Json::Value());
        CPDFAddOn front;
        front.SetCustomDllPath(request["module"].asString());
        front.SetPageHandler([&](SPageRecord& record, PageEventKind kind) { Note(record, kind, request, answer); });
        ::SetLastError(0);
        const ErrorCode code = Run(front, request, answer);
        const uint32_t lastError = ::GetLastError();
        answer["code"] = ToInt(code);
        answer["lastError"] = lastError;
        answer["error"] = front.GetErrorString();
        answer["info"] = ParseJsonString(front.InfoText()).value_or(Json::Value());
    }
    std::puts(SerializeJson(answers).c_str());
    return EXIT_SUCCESS;
}
