// Stands in for the request plug-in. "/api/plugin/NAME" calls the service of that name with the request's body, its
// document password and the values of its query, and answers with what the service hands over, or 400 with its code.
// Any other request is answered with a description of itself. The entries that end it leave their names in
// "http_modules\plugin.log".
#include <corvantis/http_module.h>

#include <fstream>
#include <map>

#include "foundation/base64.h"
#include "foundation/handles.h"
#include "foundation/json_members.h"
#include "foundation/paths.h"

namespace {

constexpr uint32_t kOk = 200;
constexpr uint32_t kBadRequest = 400;

const Event g_destroyed(Event::Kind::ManualReset);

void Report(const char* line) {
    std::ofstream(ToWidePath(JoinPath(GetThisModuleFolder(), "plugin.log")).c_str(), std::ios::app) << line << '\n';
}

struct Call {
    const HttpModuleRequest& request;
    const HttpModuleCallbacks& services;
    void* context;
    const Json::Value fields = ParseJsonObject(request.fieldsJson);

    // Null when absent.
    const char* Text(const char* name) const { return fields.isMember(name) ? fields[name].asCString() : nullptr; }
    int32_t Number(const char* name, int32_t fallback = 0) const {
        return Text(name) ? std::atoi(Text(name)) : fallback;
    }

    const DocumentRef document{Text("uid"), *request.documentPassword ? request.documentPassword : nullptr};
    const SDocRawContent body{nullptr, request.body, request.bodySize, Text("filePassword")};
    const ContentOptions options{Text("type"), static_cast<uint32_t>(Number("quality", 80)),
                                 Text("scale") ? std::atof(Text("scale")) : 1, Text("settings")};

    int32_t Send(const HttpModuleReply& reply) const { return services.sendResponse(&reply, context); }

    void SendJson(const Json::Value& value) const {
        const std::string text = SerializeJson(value);
        Send({nullptr, text.c_str(), static_cast<uint32_t>(text.size()), false, kOk, 0, nullptr});
    }

    void SendBytes(const SDocRawContent& content, Json::Value headers = {}) const {
        headers["http-status-code"] = kOk;
        headers["Content-Type"] = "application/octet-stream";
        Send({SerializeJson(headers).c_str(), content.data, content.size, true, 0, 0, nullptr});
    }
};

const Call& CallOf(void* user) {
    return *static_cast<const Call*>(user);
}

void SendDocument(const DocumentRef* document, void* user) {
    Json::Value value;
    value["uid"] = document->uid;
    CallOf(user).SendJson(value);
}

void SendPageList(const char* const* uids, uint32_t count, void* user) {
    Json::Value list(Json::arrayValue);
    for (const char* uid : std::span(uids, count)) {
        list.append(uid);
    }
    CallOf(user).SendJson(list);
}

void SendContent(const SDocRawContent* content, void* user) {
    CallOf(user).SendBytes(*content);
}

void SendPixels(const SDocImageRGBData* pixels, void* user) {
    Json::Value format;
    format["width"] = pixels->width;
    format["height"] = pixels->height;
    format["bytesPerRow"] = pixels->bytesPerRow;
    format["imageBitDepth"] = pixels->imageBitDepth;
    format["dataBitDepth"] = pixels->dataBitDepth;
    format["xDpi"] = pixels->xDpi;
    format["yDpi"] = pixels->yDpi;
    Json::Value headers;
    headers["Pixel-Format"] = SerializeJson(format);
    CallOf(user).SendBytes(pixels->content, headers);
}

void SendContentAsPixels(const SDocRawContent* content, void* user) {
    SendPixels(reinterpret_cast<const SDocImageRGBData*>(content), user);
}

int32_t Create(Call& call) {
    const NewDocumentOptions options{call.document.password};
    return call.services.createDocument(&options, call.context, SendDocument, &call);
}

int32_t GetContent(Call& call) {
    const ContentDone done = call.fields["type"] == "image/rgb" ? SendContentAsPixels : SendContent;
    return call.services.getDocumentContent(&call.document, call.Text("pages"), &call.options, call.context, done,
                                            &call);
}

int32_t Encode(Call& call) {
    const SDocImageRGBData pixels{call.body,
                                  call.Number("width"),
                                  call.Number("height"),
                                  call.Number("bytesPerRow"),
                                  static_cast<uint16_t>(call.Number("depth")),
                                  32,
                                  0,
                                  0};
    return call.services.encodeRgbImage(&pixels, &call.options, call.context, SendContent, &call);
}

// It outlasts the cancellation, and then still needs the library.
int32_t Wait(Call& call) {
    Report("waiting");
    g_destroyed.Wait();
    Report(Create(call) == 0 ? "created" : "failed");
    return 0;
}

int32_t Describe(Call& call) {
    Json::Value description;
    description["libraryFolder"] = call.request.libraryFolder;
    description["url"] = call.request.url;
    description["method"] = call.request.method;
    description["body"] = Base64EncodeString({call.request.body, call.request.bodySize});
    description["isBinary"] = call.request.isBinary;
    description["fields"] = call.fields;
    description["documentPassword"] = call.request.documentPassword;
    call.SendJson(description);
    return 0;
}

const std::map<std::string, int32_t (*)(Call&)> kActions = {
    {"create", Create},
    {"list",
     [](Call& call) { return call.services.listDocumentPages(&call.document, call.context, SendPageList, &call); }},
    {"delete", [](Call& call) { return call.services.deleteDocument(&call.document, call.context); }},
    {"page",
     [](Call& call) {
         return call.services.getDocumentPage(&call.document, call.Text("page"), call.context, SendContent, &call);
     }},
    {"add",
     [](Call& call) {
         return call.services.addDocumentPages(&call.document, &call.body, call.Number("position", -1), call.context);
     }},
    {"image",
     [](Call& call) { return call.services.getServicePageImage(call.Text("url"), call.context, SendPixels, &call); }},
    {"content", GetContent},
    {"encode", Encode},
    {"base64", [](Call& call) { return call.services.encodeBase64(&call.body, call.context, SendContent, &call); }},
    {"wait", Wait},
};

}  // namespace

int32_t http_module_supported(const char* url) {
    return std::string_view(url).starts_with("/api/process/sharpen");
}

void http_module_process(const HttpModuleRequest* request, const HttpModuleCallbacks* services, void* context) {
    const std::string url = request->url;
    const std::string path = url.substr(0, url.find('?'));
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name == "silence") return;

    Call call{*request, *services, context};
    const auto action = kActions.find(name);
    const int32_t code = action != kActions.end() ? action->second(call) : Describe(call);
    // For most this is a second answer, which must go nowhere.
    call.Send({nullptr, nullptr, 0, false, code == 0 ? kOk : kBadRequest, code, nullptr});
}

void http_module_cancelAll() {
    Report("cancelAll");
}

void http_module_destroy() {
    Report("destroy");
    g_destroyed.Set();
}
