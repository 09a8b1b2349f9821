/*
 * Answers requests for orientation and text as JSON through a callback. Init comes first, as it
 * stores the folder, default language and callbacks that later calls read. Each request then goes
 * through Answer, which runs the work, packs its result or failure, and delivers it to the sink.
 */
#include <corvantis/ocr.h>

#include "engine.h"
#include "foundation/json_members.h"

namespace {

// Written by Init alone.
EngineData g_data;
decltype(PredictorSetup::log) g_log = nullptr;
decltype(PredictorSetup::deliver) g_deliver = nullptr;

// `work(request)` gives the members of a successful answer.
void Answer(const char* requestText, PredictorSink* sink, auto work) noexcept try {
    const Json::Value request = ParseJsonObject(requestText ? requestText : "");
    Json::Value answer = AnswerOf([&] { return work(request); });
    // Handed back unchanged, so that the receiver can tell which request this answers.
    if (request.isMember("imageID")) answer["imageID"] = request["imageID"];
    if (g_deliver) g_deliver(SerializeJson(answer).c_str(), sink);
} catch (const std::exception& error) {
    if (g_log) g_log("The predictor cannot answer: %s", error.what());
}

}  // namespace

void Init(const PredictorSetup* setup) try {
    if (!setup || !setup->folder) return;
    // Stored before the configuration is parsed, so that requests can still be answered or logged
    // if parsing throws.
    g_log = setup->log;
    g_deliver = setup->deliver;
    const std::string language =
        JsonText(ParseJsonObject(setup->configuration ? setup->configuration : ""), "language");
    g_data = {setup->folder, language.empty() ? kDefaultLanguage : language};
    // Comes last, when the data that a request needs is in place.
    if (setup->ready) setup->ready();
} catch (const std::exception&) {
    // Every request then fails for want of data.
}

void Destroy() {
    // Frees only the idle engines. The settings stay, and a later request would start an engine
    // anew.
    ReleaseEngines();
}

void GetOnnxEnv(PredictorSink* sink) {
    Answer(nullptr, sink, [](const Json::Value&) {
        Json::Value environment;
        environment["engine"] = "Tesseract";
        environment["version"] = EngineVersion();
        SetJsonStringArray(environment, "languages", ListLanguages(g_data.folder));
        return environment;
    });
}

void DetectPageOrientation(const void* dib, uint32_t size, const char* requestText, PredictorSink* sink, int32_t) {
    Answer(requestText, sink, [&](const Json::Value&) {
        Json::Value found;
        found["orientation"] = ToJson(FindOrientation(ViewRaster(dib, size), g_data.folder));
        return found;
    });
}

void OnnxPredict(const void* dib, uint32_t size, const char* requestText, PredictorSink* sink, int32_t) {
    Answer(requestText, sink, [&](const Json::Value& request) {
        const std::string language = JsonText(request["options"], "language");
        // A language in the request's options counts for this request alone, and its data must lie
        // in the folder given to Init.
        const EngineData data = language.empty() ? g_data : EngineData{g_data.folder, language};
        return ToJson(ReadTurnedPage(ViewRaster(dib, size), data));
    });
}
