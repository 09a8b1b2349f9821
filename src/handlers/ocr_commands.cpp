// The OCR module, the predictor, and the results that images carry.
#include "addons/ocr_integrity.h"
#include "addons/pdf_front.h"
#include "addons/recognition_results.h"
#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "dispatch/twain_task.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "handlers/answer_forms.h"
#include "handlers/command_families.h"
#include "handlers/kept_ocr_data.h"
#include "handlers/ocr_pro.h"
#include "handlers/recognition_answers.h"

namespace {

// The members of a single object, or else the parameters under the names that they would have there.
Json::Value NamedParameters(const CommandStruct& command, std::initializer_list<const char*> names) {
    if (!command.parameters.empty() && command.parameters.front().isObject()) return command.parameters.front();
    Json::Value named(Json::objectValue);
    for (size_t i = 0; i < std::min(names.size(), command.parameters.size()); ++i) {
        named[names.begin()[i]] = command.parameters[i];
    }
    return named;
}

// ---- The OCR module ----

Json::Value ToJson(const SOcrRect& rect) {
    Json::Value sides;
    for (const int32_t side : {rect.left, rect.top, rect.right, rect.bottom}) {
        sides.append(side);
    }
    return sides;
}

Json::Value ToJson(const SOcrWord& word) {
    Json::Value object;
    object["text"] = TextOrBase64Form(word.text);
    object["fontname"] = TextOrBase64Form(word.fontName);
    object["fontsize"] = word.fontSize;
    object["rect"] = ToJson(word.rect);
    return object;
}

// {name: [the items]}
template <class Item>
Json::Value ListUnder(const char* name, const std::vector<Item>& items, Json::Value (*convert)(const Item&)) {
    Json::Value object;
    Json::Value& list = object[name] = Json::arrayValue;
    for (const Item& item : items) {
        list.append(convert(item));
    }
    return object;
}

Json::Value ToJson(const SOcrLine& line) {
    Json::Value object = ListUnder("words", line.words, ToJson);
    object["rect"] = ToJson(line.rect);
    return object;
}

Json::Value ToJson(const OcrPage& page) {
    return ListUnder("lines", page, ToJson);
}

Json::Value ToJson(const OcrPageSet& pageSet) {
    return ListUnder("pages", pageSet, ToJson);
}

Answer OCRRecognize(CommandCall& call, OcrScope scope, int32_t image, const std::string& pathOrLanguage, int32_t left,
                    int32_t top, int32_t right, int32_t bottom, const std::string& optionText, bool optionA,
                    int32_t optionD, const std::string& language, int32_t optionB, int32_t format,
                    const std::string& indexList) {
    OcrRequest request{.region = RegionToEdge(left, top, right, bottom),
                       .optionText = optionText,
                       .optionA = optionA,
                       .optionD = static_cast<uint32_t>(optionD),
                       .language = language,
                       .optionB = static_cast<uint32_t>(optionB),
                       .optionC = static_cast<uint32_t>(format)};
    if (!IsOfImages(scope)) {
        request.path = pathOrLanguage;
    } else if (language.empty()) {
        request.language = pathOrLanguage;
    }
    const auto status = call.client.OCRRecognize(scope, image, indexList, std::move(request));
    Answer answer = CreateRecognitionAnswer(status);
    if (answer.code != ErrorCode::Success) return answer;

    std::string input;
    SOcrResult result;
    CMemBuffer data(status->data.bytes());
    if (!ReadFields(data, input, result)) return CreateFailure(0, ErrorCode::GeneralFailure);
    Json::Value& value = answer.values.append(ListUnder("pagesets", result.pageSets, ToJson));
    value["format"] = format;
    value["input"] = input;
    call.task.State<KeptOcrData>().Replace(std::move(result.document));
    return answer;
}

std::string GetKeptDocument(CommandCall& call) {
    const auto document = call.task.State<KeptOcrData>().Get();
    return document ? Base64Encode(*document) : "";
}

bool SaveKeptDocument(CommandCall& call, const std::string& path) {
    const auto document = call.task.State<KeptOcrData>().Get();
    return document && call.client.SaveBlobToFile(path, *document);
}

std::string SetOCRLanguage(CTwainClient& client, const std::string& language) {
    client.SetOCRLanguage(language);
    return {};
}

// ---- The results that images carry ----

enum class SaveMethod : int32_t { File = 0, Binary = 1, Base64 = 2 };

Answer SaveOCRResult(CommandCall& call) {
    constexpr int32_t kNotGiven = -1;
    const Json::Value named =
        NamedParameters(call.command, {"saveMethod", "index", "outputType", "path", "responseContentType"});
    const auto textOf = [&](const char* name) {
        return named[name].isNull() ? "" : GetJsonText(named[name]).value_or("");
    };
    const int32_t method = ReadMember(named, "saveMethod", kNotGiven);
    const int32_t outputType = ReadMember(named, "outputType", kNotGiven);
    const std::string indexList = textOf("index");
    if (indexList.empty() || method == kNotGiven || outputType == kNotGiven) return RefuseParameterType();

    const auto format = static_cast<OcrOutputFormat>(outputType);
    switch (static_cast<SaveMethod>(method)) {
    case SaveMethod::File: return CreateResult(call.client.SaveOcrResultToFile(indexList, format, textOf("path")));
    case SaveMethod::Binary:
        return CreatePayloadAnswer("", call.client.GetOcrResultData(indexList, format), textOf("responseContentType"));
    case SaveMethod::Base64: return CreateResult(Base64Encode(call.client.GetOcrResultData(indexList, format)));
    }
    LogDebug("Invalid save metyhod.");
    return CreateTypeError();
}

Answer UpdateOCRResult(CommandCall& call) {
    const Json::Value named = NamedParameters(call.command, {"index", "result"});
    const int32_t image = ReadMember(named, "index", kNoImage);
    if (image == kNoImage || !named["result"].isString()) return RefuseParameterType();
    return CreateResult(call.client.SetImageOcrResult(image, named["result"].asString(), /*force=*/false));
}

// ---- The predictor ----

Answer AskPredictor(const std::function<std::optional<std::string>()>& ask) {
    if (!EnsureOcrModuleVerified()) {
        return CreateFailure(false, ErrorCode::OcrFilesMissing, "Missing dependent files for OCR Kit.");
    }
    const std::optional<std::string> answer = ask();
    return answer ? CreateRawJsonResult(*answer) : CreateResult(false);
}

Answer DetectPageOrientation(CommandCall& call) {
    const Json::Value named = NamedParameters(call.command, {"index", "settings"});
    const int32_t image = ReadMember(named, "index", kNoImage);
    if (image == kNoImage) return RefuseParameterType();

    Json::Value request(Json::objectValue);
    if (named.isMember("settings")) request["settings"] = named["settings"];
    return AskPredictor([&] { return call.client.DetectPageOrientation(image, request); });
}

Answer OCROnnx(CommandCall& call) {
    const Json::Value named = NamedParameters(call.command, {"index", "second"});
    const int32_t image = ReadMember(named, "index", kNoImage);
    if (image == kNoImage) return RefuseParameterType();

    const Json::Value& options = named.isMember("options") ? named["options"] : JsonMember(named["second"], "options");
    Json::Value request;
    request["options"] = options.isNull() ? Json::Value(Json::objectValue) : options;
    return AskPredictor([&] { return call.client.Predict(image, request); });
}

Answer GetOCROnnxEnv(CommandCall& call) {
    return AskPredictor([&] { return call.client.GetOnnxEnv(); });
}

}  // namespace

CommandFamily OcrCommands() {
    static const CommandRow rows[] = {
        Method("OCRRecognize", OCRRecognize, 0),
        Method("GetOCRRestult", GetKeptDocument),
        Method("SaveOCRRestult", SaveKeptDocument),
        Method("SetOCRLanguage", SetOCRLanguage),
        {"OCRProRecognize", OCRProRecognize},
        {"recognize", RecognizeBody},
        {"SaveOCRResult", SaveOCRResult},
        {"UpdateOCRResult", UpdateOCRResult},
        {"DetectPageOrientation", DetectPageOrientation},
        {"OCROnnx", OCROnnx},
        {"GetOCROnnxEnv", GetOCROnnxEnv},
    };
    return rows;
}
