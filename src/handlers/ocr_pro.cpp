/*
 * Serves two OCR commands by way of one call to the client's OCRProRecognize and shapes what comes
 * back. OCRProRecognize takes a JSON parameter, writes the named images to temporary files or has
 * the named paths admitted, and puts the resulting list into the request; RecognizeBody passes its
 * body on unchanged once the paths in it are admitted. Both roads meet in RunOcrPro, which gives
 * either the module's result or an error object. Both commands empty the task's KeptOcrData first,
 * and only OCRProRecognize fills it again.
 */
#include "handlers/ocr_pro.h"

#include <atomic>
#include <random>

#include "client/twain_client.h"
#include "dispatch/parameters.h"
#include "dispatch/twain_task.h"
#include "foundation/base64.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "handlers/kept_ocr_data.h"
#include "service/environment.h"

namespace {

constexpr char kNoImageText[] = "There is no image.";

// `input` is what the failure concerns, if anything.
Answer CreateOcrProErrorResult(Json::Value request, ErrorCode code, const std::string& message,
                               const std::string& input = {}) {
    LogDebug("%s", message.c_str());
    Answer answer;
    answer.body["request"] = std::move(request);
    answer.body["code"] = std::to_string(ToInt(code));
    answer.body["message"] = message;
    if (!input.empty()) {
        // Indexing the null member with 0 turns it into an array, so "errorList" exists only when
        // there is an input to name.
        Json::Value& error = answer.body["errorList"][0];
        error["input"] = input;
        error["message"] = message;
        error["page"] = "0";
    }
    return answer;
}

// Takes code and text from the client's current error, so call it before any other client call can
// set a new one.
Answer ReportClientError(CTwainClient& client, const Json::Value& request, const std::string& input = {}) {
    return CreateOcrProErrorResult(request, client.GetErrorCode(), client.GetCurrentErrorString(), input);
}

// A text that is no JSON stands as a string.
Json::Value ObjectOrText(const std::string& text) {
    const std::optional<Json::Value> parsed = ParseJsonString(text, JsonErrors::Quiet);
    // Only an object counts as JSON here: "[1]" and "5" parse, yet come back as strings. Callers
    // rely on this to tell the two kinds of answer apart.
    return parsed && parsed->isObject() ? *parsed : Json::Value(text);
}

Answer RunOcrPro(CTwainClient& client, const OcrProRequest& request) {
    LogDebug("OCRProDllName input:%s", request.moduleName.c_str());
    LogDebug("OCRProRecognize input:%s", request.input.c_str());
    const std::optional<StatusAnswer> status = client.OCRProRecognize(request);
    // No status, a record that cannot be unpacked and an empty text all end as an empty result,
    // and so as an error. A result that is not empty is returned whatever the status code says.
    const std::string result = status ? UnpackRecord<std::string>(status->data).value_or("") : "";
    if (result.empty()) {
        // A file that the worker refused to read for the module is refused as on every other road.
        const bool refused = status && status->code != ErrorCode::Success;
        return CreateOcrProErrorResult(ObjectOrText(request.input), refused ? status->code : ErrorCode::OcrFailed,
                                       status ? status->text : client.GetCurrentErrorString());
    }
    LogDebug("OCR result:%s", result.c_str());
    return {.body = ObjectOrText(result)};
}

// The counter is raised atomically, so two calls within one tick still get different names; its
// random start keeps processes that share the folder apart. The format puts no separator before
// "Temp", so the module folder has to end in one.
std::string NewPagePath(size_t position) {
    static std::atomic<uint32_t> counter = std::random_device()();
    SYSTEMTIME now;
    ::GetSystemTime(&now);
    return FormatString("%sTemp\\%d_%d_%d_%d_%d_%d_%zu_%lu_%u.png", GetModuleFolder().c_str(), now.wYear, now.wMonth,
                        now.wDay, now.wHour, now.wMinute, now.wSecond, position, ::GetTickCount(), ++counter);
}

// Images of the list as files for the module, which last as long as this.
class TemporaryPages {
public:
    TemporaryPages() = default;
    TemporaryPages(const TemporaryPages&) = delete;
    TemporaryPages& operator=(const TemporaryPages&) = delete;

    ~TemporaryPages() {
        for (const std::string& path : m_paths) {
            DeleteFileUtf8(path);
        }
    }

    // Inputs that name no image are passed over. Gives the refusal, if there is one.
    std::optional<Answer> Save(CTwainClient& client, const Json::Value& request, std::span<const std::string> inputs) {
        if (client.GetImageCount() == 0) {
            return CreateOcrProErrorResult(request, ErrorCode::NoImage, kNoImageText, JoinStrings(inputs, "|"));
        }
        for (size_t position = 0; position < inputs.size(); ++position) {
            const std::string& input = inputs[position];
            const std::optional<int32_t> number = JsonToInt(input);
            if (number && client.GetCachedImage(*number)) {
                // The path is recorded before the file is written, so the destructor also deletes
                // what a failed save leaves behind.
                const std::string& path = m_paths.emplace_back(NewPagePath(position));
                if (!client.SaveAsPNGFileInner(path, *number)) return ReportClientError(client, request, input);
            } else if (inputs.size() == 1) {
                // A lone input that names no image is refused, while in a longer list it is
                // skipped: with images 0 and 1, "7" alone gives InvalidIndex, but "0", "7", "1"
                // gives two files.
                return CreateOcrProErrorResult(request, ErrorCode::InvalidIndex, "Invalid index.", input);
            }
        }
        return std::nullopt;
    }

    const std::vector<std::string>& Paths() const { return m_paths; }

private:
    std::vector<std::string> m_paths;
};

// Wherever the module has repeated it.
void RemoveInputFiles(Json::Value& value) {
    // A value that is neither object nor array has no members to loop over, which ends the
    // recursion.
    if (value.isObject()) value.removeMember(OcrProRequest::kInputFile);
    for (Json::Value& member : value) {
        RemoveInputFiles(member);
    }
}

GlobalBlock DecodeResultFile(const Json::Value& result) {
    // Base64 pads with at most two characters, so no more than two zero bytes are cut from the
    // end: a block that ends in three keeps one.
    constexpr int kMaxPadding = 2;
    GlobalBlock document = Base64DecodeToBlock(JsonText(result, "resultFile"));
    for (int i = 0; i < kMaxPadding && !document.empty() && document.bytes().back() == 0; ++i) {
        document.Resize(document.size() - 1);
    }
    return document;
}

std::vector<std::string> InputsOf(const Json::Value& request) {
    std::vector<std::string> inputs;
    for (const Json::Value& input : JsonList(request, "input")) {
        // An entry without a text stays as an empty string, so the list keeps its length, which
        // TemporaryPages::Save tests for a single input.
        inputs.push_back(GetJsonText(input).value_or(""));
    }
    return inputs;
}

// Those that name files; the worker refuses a list that holds anything else.
std::vector<std::string> InputFilesOf(const Json::Value& request) {
    std::vector<std::string> paths;
    for (const Json::Value& file : JsonList(request, OcrProRequest::kInputFile)) {
        if (file.isString()) paths.push_back(file.asString());
    }
    return paths;
}

}  // namespace

Answer OCRProRecognize(CommandCall& call) {
    KeptOcrData& kept = call.task.State<KeptOcrData>();
    // Emptied before anything can fail, so that a refused request does not leave the result of an
    // earlier one behind.
    kept.Replace({});
    ParameterReader read(call.command, 1);
    Json::Value request = read.Get<Json::Value>(0);
    if (read.Failed()) return read.Refusal(0);

    const auto jobKey = GetJsonText(JsonMember(request, "id"));
    const auto inputType = GetJsonText(JsonMember(request, "inputType"));
    const auto moduleName = GetJsonText(JsonMember(request, "dllName"));
    if (!request.isObject() || !jobKey || !inputType || !moduleName) {
        return CreateOcrProErrorResult(request, ErrorCode::InvalidParameterType, "Invalid parameter type.");
    }
    std::vector<std::string> inputs = InputsOf(request);
    if (inputs.empty()) return CreateOcrProErrorResult(request, ErrorCode::NoImage, kNoImageText);

    // Lives in the function's scope, not in the branch below, because the files must still exist
    // while RunOcrPro works on them.
    TemporaryPages pages;
    if (*inputType == "index") {
        if (std::optional<Answer> refusal = pages.Save(call.client, request, inputs)) return std::move(*refusal);
        inputs = pages.Paths();
    } else if (!call.client.CheckFileAccess() || !call.client.AdmitNamedPaths(inputs, NamedPathUse::File)) {
        return ReportClientError(call.client, request);
    }
    std::erase(inputs, "");
    // A list that the page sent under this key is dropped, so the module gets the one built from
    // the checked inputs.
    request.removeMember(OcrProRequest::kInputFile);
    SetJsonStringArray(request, OcrProRequest::kInputFile, inputs);

    Answer answer = RunOcrPro(call.client, {SerializeJson(request, JsonLayout::Indented), *jobKey, *moduleName,
                                            /*inputsAreOwnPages=*/*inputType == "index"});
    // Error answers need this too: their "request" repeats the whole request, with the paths of
    // the temporary files.
    RemoveInputFiles(answer.body);
    kept.Replace(DecodeResultFile(answer.body));
    return answer;
}

Answer RecognizeBody(CommandCall& call) {
    call.task.State<KeptOcrData>().Replace({});
    ParameterReader read(call.command, 1);
    read.Find<std::string>(0);
    // The two values are dropped; the reads matter only for what they do to read.Failed().
    read.Find<std::string>(1);
    if (read.Failed()) return read.Refusal(0);

    const std::string request(FixedText(AsText(call.command.body)));
    LogDebug("OCR Pro input:%s", request.c_str());
    // The parsed copy serves the path check and the error answer, while the module gets the
    // original text.
    const Json::Value parsed = ObjectOrText(request);
    if (!call.client.CheckFileAccess() || !call.client.AdmitNamedPaths(InputFilesOf(parsed), NamedPathUse::File)) {
        return ReportClientError(call.client, parsed);
    }

    Answer answer = RunOcrPro(call.client, {.input = request});
    if (answer.body.isString()) {
        std::string text = answer.body.asString();
        // Only the first line feed goes: "a\nb\nc" becomes "ab\nc". An answer that is a JSON
        // object is left alone.
        if (const size_t lineFeed = text.find('\n'); lineFeed != std::string::npos) {
            answer.body = text.erase(lineFeed, 1);
        }
    }
    return answer;
}
