// Where the pages of a request come from: the bytes of a file, the URL of an image that this service serves, or a
// stored document. A function that has a client and fails leaves the reason as that client's error.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/global_block.h"
#include "imagestore/document_requests.h"

class CTwainClient;
struct RestCall;

// One of the two.
struct PagesData {
    ByteView file = {};      // the caller's
    GlobalBlock image = {};  // from this service: a packed DIB, unless it begins as a file does

    ByteView Bytes() const { return image ? image.bytes() : file; }
};

struct PagesSource {
    PagesData data = {};           // unless there is a `reference`
    Json::Value reference = {};    // the body's "source", when that is an object
    Json::Value options = {};      // the body, when that is a JSON object; else the fields of the query and the form
    bool optionsAreTexts = false;  // as those fields are
};

// From the first part of the body, which must outlive the result. An image that a URL names is fetched, if its
// owner serves the request's origin.
std::optional<PagesSource> ResolvePagesSource(RestCall& call);

struct SourceDocument {
    DocumentAccess access;
    PageSelection pages = {};  // none: all
};

// From {"uid", "password", "pages"}. Nothing when it is refused.
std::optional<SourceDocument> ReadSourceDocument(const Json::Value& document);

bool IsPdf(const PagesData& data);

// Appends the images of what is no PDF to the client's list. A DIB is moved out of `data`.
bool LoadPagesData(CTwainClient& client, PagesData& data);

struct PagesTarget {
    DocumentAccess document;
    int32_t insertPos = kAtDocumentEnd;
};

// For a client whose list is empty. Gives the uids of all the document's pages afterwards.
//
// A file of no type that is known by its first bytes is stored as it is, as the document's raw page of `contentType`.
// That is refused, with the decoder's error, by a document that has any other page. A file that begins as an image
// does and cannot be decoded is refused with the decoder's error: as a page it could never be given back.
std::optional<Json::Value> AddPagesFromData(CTwainClient& client, PagesData data, const std::string& sourcePassword,
                                            const PagesTarget& target, const std::string& contentType = {});
