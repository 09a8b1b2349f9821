#include "rest/body_parts.h"

#include <algorithm>

#include "foundation/base64.h"
#include "foundation/cipher.h"
#include "foundation/files.h"
#include "foundation/immortal.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/page_memory.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"

namespace {

// The decoder itself makes bytes of anything.
std::optional<std::string> DecodeBase64(std::string_view text) {
    const auto isValid = [](char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '+' || c == '/'; };
    if (!std::ranges::all_of(TrimTrailingChar(text, '='), isValid)) return std::nullopt;
    return Base64DecodeToString(text);
}

std::optional<std::string> TakeCachedFile(const std::string& path, const std::string& keyText,
                                          const std::string& tweakText) {
    const ScopeExit deleteFile([&] { DiscardFile(path); });
    const std::string key = Base64DecodeToString(keyText);
    const std::string tweak = Base64DecodeToString(tweakText);
    if (key.size() != sizeof(CipherKey) || tweak.size() != sizeof(CipherTweak)) return std::nullopt;

    std::optional<std::string> content = ReadWholeFile(path);
    if (!content) {
        LogDebug("failed to open file %s", path.c_str());
        return std::nullopt;
    }
    const MutableByteView bytes = AsMutableBytes(*content);
    if (AesXtsDecrypt(bytes, bytes, AsBytes(key), *ValueAt<CipherTweak>(AsBytes(tweak)))) return content;
    LogDebug("failed to decrypt data");
    return std::nullopt;
}

}  // namespace

UploadFieldList::UploadFieldList(const Json::Value& parts) {
    if (!parts.isArray()) {
        LogDebug("only accept array");
        return;
    }
    for (const Json::Value& part : parts) {
        std::optional<std::string> content = TakeContent(part);
        if (!content) continue;
        m_fields.push_back({.name = JsonText(part, "name"),
                            .fileName = JsonText(part, "filename"),
                            .contentType = JsonText(part, "ctype"),
                            .content = std::move(*content)});
    }
}

UploadFieldList::~UploadFieldList() {
    for (UploadField& field : m_fields) {
        DiscardPages(field.content.data(), field.content.capacity());
    }
}

std::optional<std::string> UploadFieldList::TakeContent(const Json::Value& part) {
    std::string content = JsonText(part, "content");
    if (JsonFlag(part, "isFile")) {
        const std::string key = JsonText(part, "key");
        const std::string tweak = JsonText(part, "iv");
        if (key.empty() && tweak.empty()) return content;  // the path itself: the file is not ours to read
        m_hasBinaryPart = true;
        return TakeCachedFile(content, key, tweak);
    }
    if (!JsonFlag(part, "isBase64")) return content;

    std::optional<std::string> bytes = DecodeBase64(content);
    m_hasBinaryPart |= bytes.has_value();
    return bytes;
}

const UploadField& UploadFieldList::GetField(size_t index) const {
    static Immortal<UploadField> none;
    return index < m_fields.size() ? m_fields[index] : *none;
}

Json::Value ParseBodyFieldJson(const UploadFieldList& parts) {
    const std::string& text = parts.GetField(0).content;
    try {
        std::string errors;
        if (auto value = ParseJsonStrict(text, &errors)) return std::move(*value);
        LogDebug("failed to parse cached file json size %zu, error %s", text.size(), errors.c_str());
    } catch (const Json::Exception& failure) {
        LogDebug("unhandled exception: %s", failure.what());
    }
    return {};
}
