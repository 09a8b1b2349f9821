// Images kept in the encrypted documents of the local storage. The options come as the text of a JSON object.
#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "foundation/json_members.h"
#include "handlers/command_families.h"
#include "handlers/token_rights.h"

namespace {

// Quietly, because the text may hold a password.
std::optional<Json::Value> ParseOptions(std::string_view text) {
    return ParseJsonString(text, JsonErrors::Quiet);
}

// A command whose one parameter is its options.
CommandRow DocumentMethod(std::string_view name,
                          Answer (*run)(CTwainClient&, const DocumentAccess&, const Json::Value& options)) {
    return Method(name, [run](CTwainClient& client, std::string_view text) {
        const std::optional<Json::Value> options = ParseOptions(text);
        if (!options) return CreateTypeError();
        return run(client, {JsonText(*options, "uid"), JsonText(*options, "password")}, *options);
    });
}

int32_t MaxThreadsOf(const Json::Value& options) {
    return std::max(JsonInt(options, "maxThreads"), 0);
}

// Nothing when the list is missing or holds anything but numbers.
std::optional<std::vector<int32_t>> ImagesOf(const Json::Value& options) {
    const Json::Value& list = JsonMember(options, JsonMember(options, "indices").isArray() ? "indices" : "indicies");
    if (!list.isArray()) return std::nullopt;

    std::vector<int32_t> images;
    for (const Json::Value& entry : list) {
        const std::optional<int32_t> image = entry.isNumeric() ? JsonToInt(entry) : std::nullopt;
        if (!image) return std::nullopt;
        images.push_back(*image);
    }
    return images;
}

// Otherwise the document would lack a password that the page believes it to have.
bool IsPasswordReadable(std::string_view text) {
    const std::optional<Json::Value> options = ParseOptions(text);
    if (!options || !options->isObject()) return text.empty();
    const Json::Value& password = (*options)["password"];
    return password.isNull() || password.isString();
}

Answer CreateLocalStorage(CommandCall& call, const std::string& text) {
    if (!GrantsRight(call.task.GetClaims(), &STokenClaims::CanCreateDocuments)) {
        return CreateResult(call.client.Fail(ErrorCode::ServiceDisallowed));
    }
    if (!IsPasswordReadable(text)) return CreateTypeError();

    const std::optional<std::string> uid = call.client.CreateLocalStorage(text);
    if (!uid) return CreateResult(false);
    Json::Value document;
    document["uid"] = *uid;
    return CreateResult(std::move(document));
}

// The document becomes exactly the listed images, so a list that is not there must not pass for an empty one.
Answer SaveToLocalStorage(CTwainClient& client, const DocumentAccess& document, const Json::Value& options) {
    const std::optional<std::vector<int32_t>> images = ImagesOf(options);
    if (!images) return CreateTypeError();

    Json::Value pages;
    const SaveToStorageOptions save{.maxThreads = MaxThreadsOf(options), .replaceOrder = true};
    return client.SaveImagesToStorage(document, *images, save, pages) ? CreateResult(std::move(pages))
                                                                      : CreateResult(false);
}

Answer LoadFromLocalStorage(CTwainClient& client, const DocumentAccess& document, const Json::Value& options) {
    LoadFromStorageOptions load{.pages = {.keys = {}, .byUid = true}, .maxThreads = MaxThreadsOf(options)};
    if (JsonInt(options, "integrityCheckLevel", load.integrityCheckLevel) == 0) load.integrityCheckLevel = 0;

    Json::Value images;
    return client.ImportStorageDocuments(document, load, images) ? CreateResult(std::move(images))
                                                                 : CreateResult(false);
}

Answer RemoveLocalStorage(CTwainClient& client, const DocumentAccess& document, const Json::Value& /*options*/) {
    return CreateResult(client.RemoveLocalStorage(document));
}

}  // namespace

CommandFamily StorageCommands() {
    static const CommandRow rows[] = {
        Method("CreateLocalStorage", CreateLocalStorage),
        Method("LocalStorageExist", &CTwainClient::LocalStorageExists),
        DocumentMethod("SaveToLocalStorage", SaveToLocalStorage),
        DocumentMethod("LoadFromLocalStorage", LoadFromLocalStorage),
        DocumentMethod("RemoveLocalStorage", RemoveLocalStorage),
    };
    return rows;
}
