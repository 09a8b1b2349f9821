// The body of a REST request. The host describes it as a JSON array of parts: one for a plain body, one for each field
// of a form, files first. A part holds its content as text or Base64, or names an enciphered file.
#pragma once

#include <json/value.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct UploadField {
    std::string name = {};
    std::string fileName = {};
    std::string contentType = {};
    std::string content = {};  // any bytes
};

class UploadFieldList {
public:
    UploadFieldList() = default;
    // Reads the enciphered files and deletes them, so an array can be read only once. A part that cannot be read is
    // dropped.
    explicit UploadFieldList(const Json::Value& parts);
    UploadFieldList(UploadFieldList&&) = default;
    UploadFieldList& operator=(UploadFieldList&&) = default;
    ~UploadFieldList();

    size_t Count() const { return m_fields.size(); }
    // An empty field beyond the last.
    const UploadField& GetField(size_t index) const;
    // Whether a part came as Base64 or in an enciphered file.
    bool HasBinaryPart() const { return m_hasBinaryPart; }

private:
    std::optional<std::string> TakeContent(const Json::Value& part);

    std::vector<UploadField> m_fields;
    bool m_hasBinaryPart = false;
};

// The first part's content as an object or an array; null when it is neither.
Json::Value ParseBodyFieldJson(const UploadFieldList& parts);
