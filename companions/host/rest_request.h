// A REST request in the form that the library reads: the text [url, method, headers, extra] and the array of body
// parts.
//
// A large part travels as an enciphered file, which the library deletes when it reads it. Keep the object until the
// request has been answered: it deletes the files that stayed unread.
#pragma once

#include <json/forwards.h>

#include <string>
#include <vector>

#include "host/multipart.h"
#include "host/request.h"

class CRestRequest {
public:
    enum class Status { Ok, UnknownMethod, MalformedBody };

    static bool IsRestPath(std::string_view path);
    static bool IsLegacyPath(std::string_view path);

    CRestRequest(const SRequest& request, std::string partFolder);
    CRestRequest(const CRestRequest&) = delete;
    CRestRequest& operator=(const CRestRequest&) = delete;
    ~CRestRequest();

    Status GetStatus() const { return m_status; }
    const std::string& Text() const { return m_text; }
    const std::string& Content() const { return m_content; }

private:
    Status Describe(const SRequest& request);
    Json::Value DescribePart(const SBodyPart& part);
    bool MoveToFile(std::string_view content, Json::Value& description);

    std::string m_partFolder;
    std::vector<std::string> m_partFiles;
    std::string m_text;
    std::string m_content;
    Status m_status;
};
