#include "rest/documents.h"

#include "client/twain_client.h"
#include "foundation/json_members.h"
#include "foundation/number_range.h"
#include "rest/request.h"

DocumentAccess DocumentOf(const SRestfulAPIRequest& request) {
    constexpr size_t kUidSegment = 2;
    return {request.pathSegments.at(kUidSegment), request.Header(kDocumentPasswordHeader)};
}

Json::Value BuildDocumentJson(const std::string& uid, const Json::Value& info) {
    Json::Value document;
    document["uid"] = uid;
    if (info.isMember("metadata")) document["metadata"] = info["metadata"];
    Json::Value& pages = document["pages"] = Json::arrayValue;
    for (const Json::Value& page : JsonList(info, "pages")) {
        if (page.isString()) pages.append(Json::objectValue)["uid"] = page;
        if (page.isObject()) pages.append(page);
    }
    return document;
}

PageSelection SelectPage(const std::string& key) {
    const std::optional<uint32_t> index = ParseU32Text(key);
    return {.keys = {index ? std::to_string(*index) : key}, .byUid = !index};
}

bool SpellOutPages(CTwainClient& client, const DocumentAccess& document, PageSelection& pages) {
    if (!pages.keys.empty()) return true;
    Json::Value info;
    if (!client.GetLocalStorageInfo(document, info)) return false;
    pages.byUid = true;
    for (const Json::Value& page : info["pages"]) {
        pages.keys.push_back(JsonText(page, "uid"));
    }
    return true;
}
