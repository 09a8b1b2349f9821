#include "host/rest_request.h"

#include <json/value.h>

#include <algorithm>
#include <array>

#include "foundation/base64.h"
#include "foundation/cipher.h"
#include "foundation/digest.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/identifiers.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "foundation/text_encoding.h"
#include "foundation/url.h"

namespace {

constexpr const char* kHostVersion = "1.0.0";
constexpr std::array<std::string_view, 5> kMethods = {"GET", "POST", "PUT", "DELETE", "PATCH"};
constexpr size_t kMaxInlinePart = 64 * 1024;

bool IsPlainText(std::string_view content) {
    return content.find('\0') == content.npos && Utf8ToUtf16Strict(content);
}

bool HasType(const SRequest& request, std::string_view type) {
    return StartsWith(request.Header("Content-Type"), type, Case::Insensitive);
}

// HTTP header names have no case, but the library looks its own up in one spelling.
Json::Value DescribeHeaders(const SRequest& request) {
    constexpr std::string_view kBearer = "Bearer ";
    Json::Value headers(Json::objectValue);
    for (const auto& [name, value] : request.headers) {
        if (StringEquals(name, "Authorization", Case::Insensitive)) {
            headers["Authorization"] = value.substr(StartsWith(value, kBearer, Case::Insensitive) ? kBearer.size() : 0);
        } else {
            headers[StartsWith(name, "KVT-", Case::Insensitive) ? ToUpperCopy(name) : name] = value;
        }
    }
    headers["KVT-SERVER-ORIGIN"] = request.ServerOrigin();
    return headers;
}

void AddEncodedFields(Json::Value& fields, std::string_view encoded) {
    for (const std::string& field : SplitString(encoded, '&')) {
        const size_t equals = field.find('=');
        if (equals != field.npos) fields[UrlDecode(field.substr(0, equals))] = UrlDecode(field.substr(equals + 1));
    }
}

// The small named values of a request: those of its query and of its form.
Json::Value DescribeFields(const SRequest& request, const std::vector<SBodyPart>& parts) {
    Json::Value fields(Json::objectValue);
    AddEncodedFields(fields, request.Query());
    for (const SBodyPart& part : parts) {
        if (part.fileName || part.content.size() > kMaxInlinePart || !IsPlainText(part.content)) continue;
        if (!part.name.empty()) {
            fields[part.name] = std::string(part.content);
        } else if (HasType(request, "application/x-www-form-urlencoded") && !part.content.starts_with('{')) {
            AddEncodedFields(fields, part.content);  // curl gives this type to JSON as well
        }
    }
    return fields;
}

// Files come first, because the library takes the first part as the request's subject.
std::optional<std::vector<SBodyPart>> SplitBody(const SRequest& request) {
    if (request.body.empty()) return std::vector<SBodyPart>();

    const std::string_view type = request.Header("Content-Type");
    if (!HasType(request, "multipart/form-data")) {
        return std::vector<SBodyPart>{{.contentType = std::string(type), .content = request.body}};
    }
    auto parts = ParseMultipart(request.body, HeaderParameter(type, "boundary").value_or(""));
    if (parts) std::ranges::stable_partition(*parts, [](const SBodyPart& part) { return part.fileName.has_value(); });
    return parts;
}

// Through a buffer of a few pieces of the cipher, which starts each piece from the same tweak, so that the file is
// that of the whole content enciphered at once, and no second block of the content's size is made and freed.
bool WriteEnciphered(const std::string& path, ByteView content, const CipherKey& key, const CipherTweak& tweak) {
    constexpr size_t kStep = size_t{4} << 20;  // a multiple of the cipher's piece
    GlobalBlock buffer = GlobalBlock::Allocate(std::min(content.size(), kStep + kAesXtsMinLength));
    CreateParentFolders(path);  // when this fails, so does the next step
    UniqueHandle file = CreateFileUtf8(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    if (!buffer || !file) return false;
    bool written = true;
    while (written && !content.empty()) {
        // A tail too short for the cipher belongs to the step before it.
        const size_t step = content.size() < kStep + kAesXtsMinLength ? content.size() : kStep;
        const MutableByteView out(buffer.data(), step);
        written = AesXtsEncrypt(content.first(step), out, key, tweak) && WriteAll(file.get(), out);
        content = content.subspan(step);
    }
    file.reset();
    if (!written) DeleteFileUtf8(path);
    return written;
}

}  // namespace

bool CRestRequest::IsRestPath(std::string_view path) {
    return path.starts_with("/api/") || IsLegacyPath(path);
}

bool CRestRequest::IsLegacyPath(std::string_view path) {
    return path.starts_with("/KVTAPI/");
}

CRestRequest::CRestRequest(const SRequest& request, std::string partFolder)
    : m_partFolder(std::move(partFolder)), m_status(Describe(request)) {}

CRestRequest::~CRestRequest() {
    for (const std::string& file : m_partFiles) {
        DiscardFile(file);
    }
}

CRestRequest::Status CRestRequest::Describe(const SRequest& request) {
    const auto method = std::ranges::find(kMethods, request.method);
    if (method == kMethods.end()) return Status::UnknownMethod;
    const auto parts = SplitBody(request);
    if (!parts) return Status::MalformedBody;

    Json::Value text;
    text.append(request.target);
    text.append(static_cast<int>(method - kMethods.begin()));
    text.append(DescribeHeaders(request));
    text.append(DescribeFields(request, *parts));
    if (request.Path() == "/api/server/version") text.append(kHostVersion);
    m_text = SerializeJson(text);

    Json::Value content;
    for (const SBodyPart& part : *parts) {
        content.append(DescribePart(part));
    }
    if (!content.empty()) m_content = SerializeJson(content);
    return Status::Ok;
}

Json::Value CRestRequest::DescribePart(const SBodyPart& part) {
    Json::Value description;
    description["name"] = part.name;
    description["filename"] = part.fileName.value_or("");
    description["ctype"] = part.contentType;
    if (part.content.size() > kMaxInlinePart && MoveToFile(part.content, description)) return description;

    const bool isText = IsPlainText(part.content);
    description["isBase64"] = !isText;
    description["content"] = isText ? std::string(part.content) : Base64EncodeString(part.content);
    return description;
}

bool CRestRequest::MoveToFile(std::string_view content, Json::Value& description) {
    CipherKey key;
    CipherTweak tweak;
    if (!RandomBytes(key) || !RandomBytes(tweak)) return false;
    const std::string path = JoinPath(m_partFolder, NewUuidString());
    if (!WriteEnciphered(path, AsBytes(content), key, tweak)) return false;
    m_partFiles.push_back(path);

    description["isFile"] = true;
    description["content"] = path;
    description["key"] = Base64Encode(key);
    description["iv"] = Base64Encode(tweak);
    return true;
}
