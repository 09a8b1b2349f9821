// Text recognition, and the ways out for the OCR results that the images carry.
#include <algorithm>

#include "addons/pdf_front.h"
#include "client/twain_client.h"
#include "foundation/json_members.h"
#include "foundation/string_utils.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// False for a line without any word.
bool AppendWords(const Json::Value& line, std::string& text) {
    const Json::Value& words = JsonList(line, "words");
    bool written = false;
    for (Json::ArrayIndex i = 0; i < words.size(); ++i) {
        const Json::Value& value = JsonMember(words[i], "value");
        if (!value.isString()) continue;
        text += value.asString();
        if (i + 1 < words.size()) text += ' ';
        written = true;
    }
    return written;
}

void AppendPage(const Json::Value& result, std::string& text) {
    const Json::Value& blocks = JsonList(result, "blocks");
    for (Json::ArrayIndex block = 0; block < blocks.size(); ++block) {
        const Json::Value& lines = JsonList(blocks[block], "lines");
        for (Json::ArrayIndex line = 0; line < lines.size(); ++line) {
            const bool endsPage = block + 1 == blocks.size() && line + 1 == lines.size();
            if (AppendWords(lines[line], text) && !endsPage) text += '\n';
        }
    }
}

bool IsPdf(OcrOutputFormat format) {
    return format == OcrOutputFormat::TextOnly || format == OcrOutputFormat::ImageOverText;
}

PdfSave WithOcrOutput(const std::string& pdfSettings, OcrOutputFormat format) {
    Json::Value settings = ParseJsonObject(pdfSettings);
    settings["ocrOutputFormat"] = ToInt(format);
    return {SerializeJson(settings)};
}

}  // namespace

std::optional<StatusAnswer> CTwainClient::OCRRecognize(OcrScope scope, int32_t number, std::string_view indexList,
                                                       OcrRequest request) {
    if (!IsOfImages(scope)) {
        const bool admitted = CheckFileAccess() && AdmitNamedPaths(SplitString(request.path, '|'), NamedPathUse::File);
        return admitted ? Base::OCRRecognize(request) : std::nullopt;
    }

    const bool hasImages = GetImageCount() > 0;
    if (!hasImages || (scope == OcrScope::OneImage && number < 0)) {
        Fail(hasImages ? ErrorCode::InvalidIndex : ErrorCode::NoImage);
        return std::nullopt;
    }
    const auto images = scope == OcrScope::OneImage ? std::vector{number} : ResolveIndexList(indexList);
    if (!images) return std::nullopt;
    request.images = BuildIndexList(*images);
    return request.images.empty() ? std::nullopt : Base::OCRRecognize(request);
}

GlobalBlock CTwainClient::GetOcrResultData(std::string_view indexList, OcrOutputFormat format) {
    const std::optional<std::vector<int32_t>> listed = ResolveIndexList(indexList);
    if (!listed || !CheckAnyOcrResult(*listed)) return {};
    const std::vector<int32_t>& images = *listed;
    if (IsPdf(format)) return SaveAsPDFToMemory(images, WithOcrOutput(GetSettings().pdfSaveSettings, format));

    const auto text = format == OcrOutputFormat::None ? BuildOcrText(images) : std::nullopt;
    if (!text) return {};
    GlobalBlock block = GlobalBlock::CopyOf(AsBytes(*text));
    if (!block) SetErrorCode(ErrorCode::LowMemory, ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

bool CTwainClient::SaveOcrResultToFile(std::string_view indexList, OcrOutputFormat format, const std::string& path) {
    const std::optional<std::vector<int32_t>> listed = ResolveIndexList(indexList);
    if (!listed || !CheckAnyOcrResult(*listed)) return false;
    if (!PassGate(SiteAccessKind::LocalFile, /*userChoosesFile=*/true)) return false;
    const std::vector<int32_t>& images = *listed;
    if (IsPdf(format)) {
        return SaveAsPDFFile({path, FileDialog::Always}, images, WithOcrOutput(GetSettings().pdfSaveSettings, format));
    }

    const auto text = format == OcrOutputFormat::None ? BuildOcrText(images) : std::nullopt;
    if (!text) return false;
    ReportStart();
    return Base::SaveBlobToFile(path, AsBytes(std::string(kByteOrderMark) + *text));
}

bool CTwainClient::CheckAnyOcrResult(ImageNumbers images) {
    if (std::ranges::any_of(images, [this](int32_t number) { return HasOcrResult(number); })) return true;
    SetErrorString("There must be at least one OCR result");
    return Fail(ErrorCode::OcrFailed);
}

std::optional<std::string> CTwainClient::BuildOcrText(ImageNumbers images) {
    std::string text;
    for (const int32_t number : images) {
        const std::string stored = GetImageOcrResult(number).value_or("");
        if (stored.empty()) {
            text += "\n\n";
        } else if (const std::optional<Json::Value> result = ParseJsonString(stored)) {
            AppendPage(*result, text);
        } else {
            Fail(ErrorCode::InvalidValue);
            return std::nullopt;
        }
    }
    return text;
}
