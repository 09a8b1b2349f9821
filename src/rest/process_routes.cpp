// The routes that examine or change an image: one that a request brings or names, or a page of a scan job. All but the
// reading of barcodes is done by the commands that "runCommand" offers to pages.
#include <algorithm>

#include "client/twain_client.h"
#include "dispatch/answer.h"
#include "dispatch/json_converters.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/number_range.h"
#include "foundation/string_utils.h"
#include "rest/barcode_request.h"
#include "rest/content.h"
#include "rest/documents.h"
#include "rest/handlers.h"
#include "rest/page_sources.h"
#include "rest/restful_task.h"
#include "rest/service_images.h"

namespace {

// ---- Running a command ----

// The refusal that the answer of a command or a module stands for, if any.
std::optional<RestReply> FailureOf(const Json::Value& answer) {
    const auto code = static_cast<ErrorCode>(JsonToInt(answer["exception"]).value_or(0));
    if (code == ErrorCode::Success) return std::nullopt;
    return ErrorReply(HttpStatus::BadRequest, code, JsonText(answer, "description"), answer["cause"]);
}

// `request` is {"command", "parameters"}. The reply is {"result"}, or has an error.
RestReply AnswerRunCommand(RestCall& call, const Json::Value& request) {
    CommandStruct command = call.request.AsCommand();
    command.method = "runCommand";
    command.parameters = {request};
    Answer outcome = call.task.CallFunction(command);
    if (outcome.kind == Answer::Kind::None) {
        LogDebug("impossible run path, no command result");
        return InvalidParameterReply();
    }

    // Some commands word their answers themselves, so the text is the one form that all have.
    const auto answer = ParseJsonString(BuildResponseJson(call.task.GetId(), std::move(outcome), std::nullopt));
    if (!answer || !answer->isObject()) {
        LogDebug("impossible run path, invalid result");
        return InvalidParameterReply();
    }
    if (auto failure = FailureOf(*answer)) return std::move(*failure);

    if (!answer->isMember("result")) LogDebug("impossible run path, invalid result format");
    const Json::Value result = answer->get("result", Json::objectValue);
    Json::Value body;
    body["result"] = result.isArray() && result.size() == 1 ? result[0] : result;
    return JsonReply(body);
}

RestReply AnswerRunCommand(RestCall& call, const char* name, Json::Value parameters) {
    Json::Value request;
    request["command"] = name;
    request["parameters"] = std::move(parameters);
    return AnswerRunCommand(call, request);
}

// ---- The processes. The client holds the images, and counts them from 0. ----

// The "index" of the settings as a command's first parameter. Settings that are no object give none, which the command
// refuses.
Json::Value IndexParameter(const Json::Value& settings) {
    Json::Value parameters(Json::arrayValue);
    if (settings.isObject()) {
        parameters.append(settings.get("index", 0));
    } else if (settings.empty()) {
        parameters.append(0);
    }
    return parameters;
}

RestReply ProcessCheckBlank(RestCall& call, const Json::Value& settings) {
    Json::Value parameters = settings.isObject() ? settings : Json::objectValue;
    if (!parameters.isMember("index")) parameters["index"] = 0;
    return AnswerRunCommand(call, "isBlankImage", std::move(parameters));
}

RestReply ProcessCalculateSkewAngle(RestCall& call, const Json::Value& settings) {
    return AnswerRunCommand(call, "GetSkewAngle", IndexParameter(settings));
}

RestReply ProcessRotate(RestCall& call, const Json::Value& settings) {
    Json::Value parameters = IndexParameter(settings);
    if (settings.isObject() && !settings.empty()) {
        if (settings.isMember("rotation")) parameters.append(settings["rotation"]);
        parameters.append(settings.get("keepSize", true));
    }
    if (RestReply reply = AnswerRunCommand(call, "Rotate", parameters); reply.error) return reply;

    const int32_t rotated[] = {JsonToInt(parameters[0]).value_or(kNoImage)};
    const ContentRequest request{.type = ContentType::Png, .roomOwner = call.request.Connection().origin};
    RenderedContent png = BuildJobContent(call.task, request, rotated);
    return png ? DataReply(std::move(png)) : ClientErrorReplyForCode(call.task);
}

RestReply ProcessReadBarcode(RestCall& call, const Json::Value& settings) {
    LogDebug("ReadBarcode 1");
    const std::optional<Json::Value> moduleSettings = ResolveBarcodeSettings(settings);
    if (!moduleSettings) return InvalidParameterReply();
    const std::string imageUrl = BuildImageUrl(call.task.GetServerOrigin(), call.task.GetId(), "0");
    const std::string text = AskBarcodeModule(call.request.Connection(), imageUrl, *moduleSettings);
    LogDebug("ReadBarcode 2");

    const Json::Value answer = ParseJsonObject(text);
    if (auto failure = FailureOf(answer)) return std::move(*failure);
    if (answer.isMember("textResults")) return JsonReply(answer["textResults"]);
    return ErrorReply(HttpStatus::BadRequest, ErrorCode::GeneralFailure, text);
}

struct Process {
    std::string_view name;
    RestReply (*run)(RestCall& call, const Json::Value& settings);
};

constexpr Process kProcesses[] = {
    {"read-barcode", ProcessReadBarcode},
    {"check-blank", ProcessCheckBlank},
    {"rotate", ProcessRotate},
    {"calculate-skew-angle", ProcessCalculateSkewAngle},
};

// Beside a file, an object can only come as its text.
Json::Value SettingsOf(const PagesSource& source) {
    const Json::Value& settings = source.options["settings"];
    if (!source.optionsAreTexts || !settings.isString()) return settings;
    std::optional<Json::Value> parsed = ParseJsonString(settings.asString(), JsonErrors::Quiet);
    return parsed && parsed->isObject() ? std::move(*parsed) : settings;
}

bool LoadDocumentPages(CTwainClient& client, const Json::Value& reference) {
    std::optional<SourceDocument> source = ReadSourceDocument(reference["document"]);
    if (!source) return client.Fail(ErrorCode::InvalidParameter);
    if (!SpellOutPages(client, source->access, source->pages)) return false;
    Json::Value loaded;
    if (!client.ImportStorageDocuments(source->access, {.pages = source->pages}, loaded)) return false;
    if (loaded["mapImageIds"].size() == source->pages.keys.size()) return true;
    LogDebug("not enough pages to be loaded");
    return client.Fail(ErrorCode::InvalidParameter);
}

// A PDF is no image: it loads nothing, and the process says so.
bool LoadSource(CTwainClient& client, PagesSource& source) {
    if (source.reference.isObject()) return LoadDocumentPages(client, source.reference);
    return IsPdf(source.data) || LoadPagesData(client, source.data);
}

RestReply RunProcess(RestCall& call) {
    const std::string name = ToLowerCopy(call.request.pathSegments.back());
    const Process* const process = std::ranges::find(kProcesses, name, &Process::name);
    if (process == std::end(kProcesses)) {
        return ErrorReply(HttpStatus::NotFound, ErrorCode::MethodNotSupported, kNoSuchEndpoint);
    }

    std::optional<PagesSource> source = ResolvePagesSource(call);
    if (!source) return ClientErrorReply(call.task);
    if (!LoadSource(call.client, *source)) return ClientErrorReplyForCode(call.task);
    call.client.SetImageIdMode(false);
    return process->run(call, SettingsOf(*source));
}

// ---- The pages of a job ----

// A key that names no page is taken for an image id.
std::optional<int32_t> ImageOfPage(TwainRestfulTask& job, const std::string& key) {
    if (const std::optional<JobPage> page = job.Pages().ResolvePageKey(key)) return page->imageId;
    return ParseU32Text(key);
}

void AddImageParameter(Json::Value& parameters, int32_t image) {
    if (parameters.isObject()) {
        parameters["index"] = image;
    } else if (parameters.isArray() || parameters.isNull()) {
        parameters.insert(0, image);
    }
}

RestReply RunJobCommand(RestCall& call) {
    Json::Value request = call.request.BodyJson();
    if (!request.isMember("command")) return InvalidParameterReply();
    if (request.isMember("page")) {
        const std::optional<int32_t> image = ImageOfPage(call.task, request["page"].asString());
        if (!image) return InvalidParameterReply();
        AddImageParameter(request["parameters"], *image);
    }
    return request.isMember("parameters") ? AnswerRunCommand(call, request) : InvalidParameterReply();
}

}  // namespace

RestFamily ProcessRoutes() {
    static constexpr RestRow kRows[] = {
        {RouteId::RunProcess, RunProcess},
        {RouteId::RunJobCommand, RunJobCommand, RestScope::InSession},
    };
    return kRows;
}
