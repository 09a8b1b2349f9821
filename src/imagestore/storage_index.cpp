#include "imagestore/storage_index.h"

#include <algorithm>
#include <charconv>
#include <concepts>

#include "foundation/base64.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/number_range.h"

namespace {

// Records of any other version describe a compressed, enciphered DIB and do not say so.
constexpr int32_t kIndexVersion = 2;

enum class Member {
    Format,     // how the page is stored
    Timestamp,  // written for every page, read for DIBs
    Header,     // of DIBs only
};

// The members of a page record, in the order in which they are written.
template <class Page, class Visitor>
void VisitPageMembers(Page& page, const Visitor& visit) {
    visit(Member::Header, "bitDepth", page.header.biBitCount);
    visit(Member::Format, "compressType", page.compressType);
    visit(Member::Header, "compression", page.header.biCompression);
    visit(Member::Format, "encryptType", page.encryptType);
    visit(Member::Header, "height", page.header.biHeight);
    visit(Member::Header, "important", page.header.biClrImportant);
    visit(Member::Header, "planes", page.header.biPlanes);
    visit(Member::Header, "size", page.header.biSize);
    visit(Member::Header, "sizeImage", page.header.biSizeImage);
    visit(Member::Timestamp, "timestamp", page.timestamp);
    visit(Member::Format, "type", page.type);
    visit(Member::Header, "used", page.header.biClrUsed);
    visit(Member::Header, "width", page.header.biWidth);
    visit(Member::Header, "xppm", page.header.biXPelsPerMeter);
    visit(Member::Header, "yppm", page.header.biYPelsPerMeter);
}

// Writes compact JSON as it goes. The index is rewritten for every page that a scan adds, and building a tree of a
// long document first would cost many times the rest of the save.
class IndexWriter {
public:
    void Open(char bracket) { Separated() += bracket; }
    void Close(char bracket) { m_text += bracket; }

    void Name(std::string_view name) {
        Value(name);
        m_text += ':';
    }

    template <class T>
    void Member(std::string_view name, const T& value) {
        Name(name);
        Value(value);
    }

    void Value(std::string_view text) {
        if (std::ranges::all_of(text, NeedsNoEscape)) {
            Separated().append(1, '"').append(text).append(1, '"');
        } else {
            Separated() += SerializeJson(std::string(text));
        }
    }

    void Value(DWORD number) { Value(std::to_string(number)); }  // these travel as text
    void Value(std::integral auto number) { Separated() += std::to_string(number); }

    std::string TakeText() { return std::move(m_text); }

private:
    static bool NeedsNoEscape(char c) { return c >= ' ' && c <= '~' && c != '"' && c != '\\'; }

    // The text, with a comma added where something precedes what comes next.
    std::string& Separated() {
        if (!m_text.empty() && m_text.back() != '{' && m_text.back() != '[' && m_text.back() != ':') m_text += ',';
        return m_text;
    }

    std::string m_text;
};

void WritePageRecord(IndexWriter& writer, const StoragePageInfo& page) {
    const bool isDib = page.type == kDibPageType;
    writer.Open('{');
    VisitPageMembers(page, [&](Member member, std::string_view name, const auto& value) {
        if (isDib || member != Member::Header) writer.Member(name, value);
    });
    writer.Close('}');
}

bool ReadValue(const Json::Value& json, std::string& text) {
    if (json.isString()) text = json.asString();
    return json.isString();
}

bool ReadValue(const Json::Value& json, int64_t& number) {
    if (json.isInt64()) number = json.asInt64();
    return json.isInt64();
}

bool ReadValue(const Json::Value& json, DWORD& number) {
    std::string text;
    if (!ReadValue(json, text)) return false;
    return std::from_chars(text.data(), text.data() + text.size(), number).ec == std::errc();
}

template <std::integral Number>
bool ReadValue(const Json::Value& json, Number& number) {
    if (json.isInt()) number = static_cast<Number>(json.asInt());
    return json.isInt();
}

std::optional<StoragePageInfo> ReadPageRecord(const Json::Value& record, int32_t version) {
    if (!record.isObject()) return std::nullopt;
    const bool statesFormat = version == kIndexVersion;
    const bool isDib = !statesFormat || record["type"] == std::string(kDibPageType);

    StoragePageInfo page{.type = std::string(kDibPageType), .compressType = 1, .encryptType = 1, .timestamp = 0};
    bool valid = true;
    VisitPageMembers(page, [&](Member member, const char* name, auto& value) {
        if (member == Member::Format ? statesFormat : isDib) valid = valid && ReadValue(record[name], value);
    });
    return valid ? std::optional(std::move(page)) : std::nullopt;
}

// What is too long is cut, and what is too short leaves zeros.
bool ReadKeyBytes(const Json::Value& json, MutableByteView bytes) {
    if (!json.isString()) return false;
    const std::string decoded = Base64DecodeToString(json.asString());
    std::copy_n(decoded.begin(), std::min(decoded.size(), bytes.size()), bytes.begin());
    return true;
}

bool ReadPages(const Json::Value& root, int32_t version, StorageIndex& index) {
    const Json::Value& order = root["imageOrders"];
    const Json::Value& records = root["imageInfos"];
    if (!order.isArray() || !records.isObject()) return false;

    for (const Json::Value& uid : order) {
        if (!ReadValue(uid, index.imageOrders.emplace_back())) return false;
    }
    for (auto record = records.begin(); record != records.end(); ++record) {
        std::optional<StoragePageInfo> page = ReadPageRecord(*record, version);
        if (!page) return false;
        index.imageInfos.emplace(record.name(), std::move(*page));
    }
    return true;
}

}  // namespace

const StoragePageInfo* StorageIndex::FindPage(const std::string& uid) const {
    const auto found = imageInfos.find(uid);
    if (found != imageInfos.end()) return &found->second;
    LogDebug("Image %s not found, skip.", uid.c_str());
    return nullptr;
}

std::optional<size_t> StorageIndex::PositionOf(const std::string& text) const {
    const std::optional<uint32_t> position = ParseU32Text(text);
    if (!position || *position >= imageOrders.size()) return std::nullopt;
    return *position;
}

SelectedPages StorageIndex::Select(const PageSelection& selection) const {
    if (selection.keys.empty()) return {imageOrders};
    SelectedPages selected;
    for (const std::string& text : selection.keys) {
        if (selection.byUid) {
            if (!imageInfos.contains(text)) return {.error = ErrorCode::InvalidValue};
            selected.uids.push_back(text);
        } else {
            const std::optional<size_t> position = PositionOf(text);
            if (!position) return {.error = ErrorCode::InvalidIndex};
            selected.uids.push_back(imageOrders[*position]);
        }
    }
    return selected;
}

void StorageIndex::InsertPages(int32_t insertIndex, std::span<const std::string> uids) {
    const bool inside = insertIndex >= 0 && insertIndex < std::ssize(imageOrders);
    imageOrders.insert(inside ? imageOrders.begin() + insertIndex : imageOrders.end(), uids.begin(), uids.end());
}

void StorageIndex::RemoveFirst(const std::string& uid) {
    const auto found = std::ranges::find(imageOrders, uid);
    if (found != imageOrders.end()) imageOrders.erase(found);
}

std::string SerializeStorageIndex(const StorageIndex& index) {
    IndexWriter writer;
    writer.Open('{');
    writer.Member("IV", Base64Encode(index.key.tweak));

    writer.Name("imageInfos");
    writer.Open('{');
    for (const auto& [uid, page] : index.imageInfos) {
        writer.Name(uid);
        WritePageRecord(writer, page);
    }
    writer.Close('}');

    writer.Name("imageOrders");
    writer.Open('[');
    for (const std::string& uid : index.imageOrders) {
        writer.Value(uid);
    }
    writer.Close(']');

    writer.Member("key", Base64Encode(index.key.key));
    writer.Member("metadata", index.metadata);
    writer.Member("version", kIndexVersion);
    writer.Close('}');
    return writer.TakeText();
}

std::optional<StorageIndex> ParseStorageIndex(const Json::Value& root) {
    StorageIndex index;
    int32_t version = 0;
    const bool valid = root.isObject() && ReadValue(root["version"], version) &&
                       ReadKeyBytes(root["key"], index.key.key) && ReadKeyBytes(root["IV"], index.key.tweak) &&
                       ReadPages(root, version, index);
    if (!valid) return std::nullopt;
    if (version < 1) return StorageIndex();  // accepted, but nothing in it counts
    ReadValue(root["metadata"], index.metadata);
    return index;
}
