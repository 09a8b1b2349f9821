// What the routes of stored documents share. A function that fails leaves the reason as the client's error.
#pragma once

#include <json/value.h>

#include <string>

#include "imagestore/document_requests.h"

class CTwainClient;
struct SRestfulAPIRequest;

// The document that a path below "storage/documents/" names, with the password of the request's header.
DocumentAccess DocumentOf(const SRestfulAPIRequest& request);

// {"metadata", "pages": [{"uid"}, ...], "uid"}. The items of `info`'s "pages" are uids, or such objects already.
Json::Value BuildDocumentJson(const std::string& uid, const Json::Value& info);

// By its index when the key reads as a number, else by its uid.
PageSelection SelectPage(const std::string& key);

// Gives a selection without keys the uid of every page. The loader passes over a page that it cannot read, so only
// who knows what to expect can miss one.
bool SpellOutPages(CTwainClient& client, const DocumentAccess& document, PageSelection& pages);
