// Describing a source's capabilities as JSON.
#include <json/value.h>

#include "foundation/error_text.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/number_range.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "twain/cap_request.h"
#include "twain/constant_names.h"
#include "twain/source_channel.h"
#include "twain/twain_base.h"

namespace {

Json::Value Labelled(const Json::Value& value, const std::string& label) {
    Json::Value object;
    object["value"] = value;
    object["label"] = label;
    return object;
}

Json::Value FrameToJson(const SFrame& frame) {
    Json::Value object;
    object["left"] = frame.left;
    object["top"] = frame.top;
    object["right"] = frame.right;
    object["bottom"] = frame.bottom;
    return object;
}

Json::Value CapItemToJson(TW_UINT16 cap, const CCapContainer& container, uint32_t index) {
    const STwainItem item = container.Item(index);
    if (IsIntegerType(item.type)) {
        // Unsigned whatever the type, as pages expect: -1 is 4294967295.
        const Json::Value number = item.Bits();
        if (container.ConType() == TWON_RANGE) return number;
        const std::optional<std::string> label = CapValueToString(cap, item.Bits(), item.type);
        return label ? Labelled(number, *label) : number;
    }
    if (item.type == TWTY_FIX32) return item.Number();
    if (item.type == TWTY_FRAME) return FrameToJson(item.Frame());
    if (IsStringType(item.type)) return AnsiToUtf8String(item.Text());
    return "N/A";
}

void AddContainer(Json::Value& object, TW_UINT16 cap, const CCapContainer& container) {
    const auto item = [&](uint32_t index) { return CapItemToJson(cap, container, index); };
    const auto allItems = [&] {
        Json::Value items(Json::arrayValue);
        for (uint32_t i = 0; i < container.Count(); ++i) {
            items.append(item(i));
        }
        return items;
    };

    object["conType"] = Labelled(container.ConType(), ConTypeToName(container.ConType()));
    object["valueType"] = Labelled(container.ItemType(), ItemTypeToName(container.ItemType()));
    switch (container.ConType()) {
    case TWON_ONEVALUE: object["curValue"] = item(0); break;
    case TWON_ARRAY: object["values"] = allItems(); break;
    case TWON_ENUMERATION:
        if (container.CurrentIndex() < container.Count()) object["curValue"] = item(container.CurrentIndex());
        object["curIndex"] = container.CurrentIndex();
        object["defIndex"] = container.DefaultIndex();
        object["enums"] = allItems();
        break;
    case TWON_RANGE:
        object["minValue"] = item(kRangeMin);
        object["maxValue"] = item(kRangeMax);
        object["stepSize"] = item(kRangeStep);
        object["defValue"] = item(kRangeDefault);
        object["curValue"] = item(kRangeCurrent);
        break;
    }
}

void AddCapQueryFlags(Json::Value& object, const CSourceChannel& source, TW_UINT16 cap) {
    const std::optional<CCapContainer> answer = source.AskCap(cap, MSG_QUERYSUPPORT, TWON_ONEVALUE);
    if (!answer || answer->ConType() != TWON_ONEVALUE) return;
    const uint32_t flags = answer->RawValue();
    if (flags & (TWQC_GET | TWQC_GETDEFAULT | TWQC_GETCURRENT)) object["query"].append("get");
    if (flags & TWQC_SET) object["query"].append("set");
    if (flags & TWQC_RESET) object["query"].append("reset");
}

Json::Value CapabilityToJson(const CSourceChannel& source, TW_UINT16 cap, const std::string& label) {
    Json::Value object;
    object["capability"] = Labelled(cap, label.empty() ? CapIdToName(cap) : label);
    if (const auto container = source.AskCap(cap, MSG_GET); container && *container) {
        AddContainer(object, cap, *container);
    }
    AddCapQueryFlags(object, source, cap);
    return object;
}

// The source's label for the capability; "" when it gives none (it lacks the capability or does not do labels).
std::string GetCapLabelText(const CSourceChannel& source, TW_UINT16 cap) {
    const std::optional<CCapContainer> answer = source.AskCap(cap, MSG_GETLABEL, TWON_ONEVALUE);
    if (!answer || answer->ConType() != TWON_ONEVALUE || !IsStringType(answer->ItemType())) return "";
    return AnsiToUtf8String(answer->Item(0).Text());
}

std::vector<TW_UINT16> ParseCapIds(const std::string& request) {
    const std::optional<Json::Value> list = ParseJsonString(request, JsonErrors::Quiet);
    if (!list || !list->isArray()) return {};
    std::vector<TW_UINT16> ids;
    for (const Json::Value& id : *list) {
        if (id.isUInt()) ids.push_back(static_cast<TW_UINT16>(id.asUInt()));
        if (!id.isString()) continue;
        if (const std::optional<int64_t> number = ParseDecimalText<int64_t>(id.asString())) {
            ids.push_back(static_cast<TW_UINT16>(*number));
        }
    }
    return ids;
}

std::string ErrorAnswer(ErrorCode error) {
    const std::string text(ErrorCodeToText(error).value_or(""));
    return FormatString(R"({"errorCode": %d,"errorString":"%s", "response":[] })", ToInt(error), text.c_str());
}

}  // namespace

void CTwainBase::SetCapabilityJson(std::string json) {
    const std::scoped_lock lock(m_stateLock);
    m_strCapabilityJson = std::move(json);
}

std::string CTwainBase::GetCapabilityJson() const {
    const std::scoped_lock lock(m_stateLock);
    return m_strCapabilityJson;
}

bool CTwainBase::GetCapabilities() {
    if (!IsWorkerProcess() && !OpenSource()) return false;
    if (const auto result = RunElsewhere(MemberId::GetCapabilities)) return *result;
    SetCapabilityJson(ListSupportedCaps(ParseCapIds(GetCapabilityJson())));
    return true;
}

std::optional<std::vector<TW_UINT16>> CTwainBase::ReadSupportedCaps() {
    if (!RequireOpenSource()) return std::nullopt;
    const std::optional<CCapContainer> list = Source().AskCap(CAP_SUPPORTEDCAPS, MSG_GET, 0);
    if (!list) return std::nullopt;
    if (!list->IsList() || list->ItemType() != TWTY_UINT16) {
        LogTrace(list->IsList() ? "pCapSupCaps->ItemType not uint16.\r\n"
                                : "capSupportedCaps.ConType not an array or an enumeration.\r\n");
        SetErrorCode(ErrorCode::ValueOutOfRange);
        return std::nullopt;
    }

    std::vector<TW_UINT16> ids;
    for (uint32_t i = 0; i < list->Count(); ++i) {
        ids.push_back(static_cast<TW_UINT16>(list->Item(i).Bits()));
    }
    return ids;
}

std::string CTwainBase::ListSupportedCaps(std::vector<TW_UINT16> ids) {
    LogDebug("ListSupportedCaps.\r\n");
    if (ids.empty()) {
        const auto supported = ReadSupportedCaps();
        if (!supported) return ErrorAnswer(GetErrorCode());
        ids = *supported;
        // Asked for by its number, the list is answered like any other capability.
        std::erase(ids, CAP_SUPPORTEDCAPS);
    }

    Json::Value answer;
    SetJsonError(answer, ErrorCode::Success, "Successful");
    Json::Value& response = answer["response"] = Json::arrayValue;
    const CSourceChannel source = Source();
    for (const TW_UINT16 cap : ids) {
        // Asked of each capability: a failure for one that the source lacks says nothing of the others.
        response.append(CapabilityToJson(source, cap, GetCapLabelText(source, cap)));
    }

    ClearError();
    std::string text = SerializeJson(answer);
    LogDebug("ListSupportedCaps completed len:%zu", text.size());
    return text;
}
