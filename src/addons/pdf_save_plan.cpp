/*
 * Turns the JSON settings of a save into a plan, filled by the constructor and keyed by image
 * position from 0. LayOutPage and IsCopyOfSource then answer from that state without parsing
 * anything again.
 */
#include "addons/pdf_save_plan.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>

#include "foundation/json_members.h"
#include "foundation/string_utils.h"

namespace {

constexpr int32_t kCustomPageType = 1;
constexpr SizeInPoints kDefaultCustomPaper = {595, 842};

// Each has two page types, portrait and then landscape.
constexpr int32_t kFirstPaperPageType = 2;
constexpr SizeInPoints kPapers[] = {
    {595.2756, 841.8898},   // A4
    {841.8898, 1190.5511},  // A3
    {612, 792},             // Letter
    {612, 1008},            // Legal
};

std::optional<SizeInPoints> ReadPaper(const Json::Value& settings) {
    const int32_t type = JsonInt(settings, "pageType");
    if (type == kCustomPageType) {
        return SizeInPoints{JsonNumber(settings, "pageWidth", kDefaultCustomPaper.width),
                            JsonNumber(settings, "pageHeight", kDefaultCustomPaper.height)};
    }
    // Four papers make 2 + 2 * 4 = 10 the limit, so types 2 to 9 are valid. Others mean no paper,
    // and a page then takes its image's size.
    if (type < kFirstPaperPageType || type >= kFirstPaperPageType + 2 * std::ssize(kPapers)) return std::nullopt;
    // Type 5 gives (5 - 2) / 2 = 1, A3, and the odd remainder turns it to landscape.
    const SizeInPoints& paper = kPapers[(type - kFirstPaperPageType) / 2];
    return (type - kFirstPaperPageType) % 2 == 0 ? paper : SizeInPoints{paper.height, paper.width};
}

// `pages` and `positions` grow together, so equal indices in them belong to the same page.
void Keep(PdfSavePlan& plan, int32_t position, const Json::Value& origin) {
    const auto [entry, isNew] = plan.keptSources.try_emplace(JsonText(origin, "source"));
    KeptPdfSource& source = entry->second;
    // Only the first element that names a source sets these; later ones add just their page.
    if (isNew) source = {JsonText(origin, "password"), JsonInt(origin, "totalPage"), JsonFlag(origin, "deleteAnnots")};
    source.pages.push_back(JsonInt(origin, "index"));
    source.positions.push_back(position);
    plan.keptPositions.insert(position);
}

}  // namespace

PdfSavePlan::PdfSavePlan(size_t imageCount, const PdfSaveOptions& options) : imageCount(imageCount) {
    const Json::Value settings = ParseJsonObject(options.settings);
    paper = ReadPaper(settings);
    const std::string pdfAVersion = ToLowerCopy(JsonText(settings, "pdfaVersion"));
    isPdfA = pdfAVersion == "pdf/a-1b" || pdfAVersion == "pdf/a-2b";
    isEncrypted = JsonFlag(settings["encryptOptions"], "enabled") || !JsonText(settings, "password").empty();

    const std::optional<Json::Value> infos = ParseJsonString(options.pdfInfos, JsonErrors::Quiet);
    // Paper and flags are already set, so without a usable array the plan merely lacks texts and
    // kept pages.
    if (!infos || !infos->isArray()) return;
    const bool keepsSources = options.keepSource && options.ocrOutputFormat != OcrOutputFormat::TextOnly;
    // Elements beyond the last image are ignored, and images beyond the last element get neither
    // text nor source.
    const auto count = static_cast<int32_t>(std::min<size_t>(infos->size(), imageCount));
    for (int32_t position = 0; position < count; ++position) {
        const Json::Value& info = (*infos)[position];
        std::string text = options.ocrOutputFormat != OcrOutputFormat::None ? JsonText(info, "ocr") : "";
        if (!text.empty()) ocrTexts.emplace(position, std::move(text));
        const Json::Value& origin = JsonMember(info, "source");
        if (keepsSources && origin.isObject() && origin.isMember("source")) Keep(*this, position, origin);
    }
}

PdfPageLayout PdfSavePlan::LayOutPage(const BITMAPINFOHEADER& image) const {
    const SizeInPoints natural = NaturalSize(image);
    if (!paper) return {natural, natural};
    // The smaller ratio makes both sides fit. On paper of 595 by 842, an image of 1190 by 842 gets
    // min(0.5, 1) = 0.5, so 595 by 421 with margins of 0 and 210.5.
    const double scale = std::min(paper->width / natural.width, paper->height / natural.height);
    const SizeInPoints fitted = {natural.width * scale, natural.height * scale};
    return {*paper, fitted, (paper->width - fitted.width) / 2, (paper->height - fitted.height) / 2};
}

bool PdfSavePlan::IsCopyOfSource() const {
    if (isPdfA || isEncrypted || !ocrTexts.empty()) return false;
    if (keptSources.size() != 1 || keptPositions.size() != imageCount) return false;
    // The positions are then 0, 1, 2 and so on.
    const KeptPdfSource& source = keptSources.begin()->second;
    // Pages 0, 1, 2 of a three-page source pass; 0, 2, 1 fail on the order, and 0, 1 alone on the
    // total.
    return !source.deleteAnnotations && std::ssize(source.pages) == source.totalPages &&
           source.pages == source.positions;
}
