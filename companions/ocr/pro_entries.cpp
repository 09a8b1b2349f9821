/*
 * Recognises the files that a JSON request names and answers with JSON that holds the text of
 * their pages and one result document in Base64. Recognize parses the request and hands it to
 * RecognizeFiles, which goes through the files in order and gives each page's text both to the
 * answer and to the result document. The listener reports before each page, and can end the whole
 * run by throwing.
 */
#include <corvantis/ocr.h>

#include "document.h"
#include "engine.h"
#include "foundation/base64.h"
#include "foundation/json_members.h"
#include "foundation/paths.h"
#include "raster/file.h"
#include "raster/formats.h"

namespace {

struct ProgressListener {
    OcrProProgressCallback callback;
    void* context;

    void BeforePage(uint32_t file, uint32_t fileCount, uint32_t page) const {
        Json::Value report;
        report["FileIndex"] = file;
        report["FileCount"] = fileCount;
        report["PageIndexInCurrentFile"] = page;
        // Only the answer 1 goes on to the page; without a callback nothing can cancel.
        if (callback && callback(SerializeJson(report).c_str(), context) != 1) throw std::runtime_error("Canceled");
    }
};

Json::Value RecognizeFiles(const Json::Value& request, const ProgressListener& listener) {
    const Json::Value& files = request["inputFile"];
    if (!files.isArray() || files.empty()) throw std::runtime_error("There is no input file");
    const Json::Value& settings = request["settings"];
    const std::string languages = JsonText(settings, "languages");
    const EngineData data{GetThisModuleFolder() + "OCRProResource", languages.empty() ? kDefaultLanguage : languages};
    const auto document = ResultDocument::Create(JsonInt(settings, "outputFormat", OCR_DOCUMENT_TEXT));

    Json::Value answer;
    for (uint32_t index = 0; index < files.size(); ++index) {
        Json::Value& pages = answer["ocrResultDetail"][index]["pages"];
        ForEachPage(ModuleFile(files[index].asString(), ModuleFile::Access::Read).ReadAll(), [&](const DibView& image) {
            // The pages gathered so far give the page's index: before a file's third page two are
            // stored, so 2 is reported.
            listener.BeforePage(index, files.size(), pages.size());
            const PageText text = ReadUprightPage(image, data);
            pages.append(ToJson(text));
            document->AddPage(image, text);
        });
    }
    answer["resultFile"] = Base64Encode(document->Finish());
    return answer;
}

}  // namespace

const char* Recognize(const char* requestText, OcrProProgressCallback progress, void* context) try {
    const Json::Value request = ParseJsonObject(requestText ? requestText : "");
    // The request is parsed outside AnswerOf, so a failure there reaches the handler below and the
    // caller gets null.
    Json::Value answer = AnswerOf([&] { return RecognizeFiles(request, {progress, context}); });
    answer["request"] = request;

    thread_local std::string answerText;
    // The thread keeps the text, so the returned pointer holds until the same thread calls
    // Recognize again.
    answerText = SerializeJson(answer);
    return answerText.c_str();
} catch (const std::exception&) {
    return nullptr;
}
