// Setting a batch of capabilities from JSON.
#include <json/value.h>

#include <map>

#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/number_range.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "twain/cap_container.h"
#include "twain/cap_request.h"
#include "twain/cap_tables.h"
#include "twain/twain_base.h"

namespace {

// The positions of the entries by rank; empty when one is refused. Of two for the same capability the later counts.
std::optional<std::map<int, Json::ArrayIndex>> OrderEntries(Json::Value& request) {
    const Json::Value& entries = request["capabilities"];
    std::map<int, Json::ArrayIndex> order;
    int lastRank = kLastCapRank + 1;
    for (Json::ArrayIndex position = 0; position < entries.size(); ++position) {
        const std::optional<uint32_t> cap = ValidateCapabilitySettings(request, entries[position]);
        if (!cap) return std::nullopt;
        const std::optional<int> known = FindCapRank(static_cast<TW_UINT16>(*cap));
        const int rank = known ? *known : ++lastRank;
        Log(LogLevel::Verbose, "cap order: %u-%d", *cap, rank);
        order[rank] = position;
    }
    return order;
}

// A text for an item that is a number.
std::optional<double> ReadNumberText(const std::string& text, TW_UINT16 itemType) {
    if (itemType == TWTY_FIX32) return ParseDecimalText<double>(text);
    const std::optional<int64_t> whole = ParseDecimalText<int64_t>(text);
    return whole ? std::optional(static_cast<double>(*whole)) : std::nullopt;
}

// Puts a value into the one of the three places that suits it. A text where the items are numbers must be one, and
// a whole one unless they have fractions: the number from an earlier answer would be sent in its place.
ErrorCode ReadValue(const Json::Value& value, TW_UINT16 itemType, double& number, SFrame& frame, TW_STR255& text) {
    if (value.isString() && IsStringType(itemType)) {
        CopyToFixedText(text, Utf8ToAnsiString(value.asString()));
    } else if (value.isString()) {
        const std::optional<double> parsed = ReadNumberText(value.asString(), itemType);
        if (!parsed) return ErrorCode::InvalidValue;
        number = *parsed;
    } else if (value.isNumeric() || value.isBool()) {
        number = value.asDouble();
    } else if (value.isObject()) {
        frame = {value["left"].asFloat(), value["top"].asFloat(), value["right"].asFloat(), value["bottom"].asFloat()};
    } else {
        return ErrorCode::ValueOutOfRange;
    }
    return ErrorCode::Success;
}

bool HoldsNothing(const Json::Value& entry) {
    return entry["curValue"].empty() && entry["values"].empty();
}

// Why a value cannot be set as an item of that type, or Success.
ErrorCode ReadValues(const Json::Value& entry, CCapWorkArea& area, TW_UINT16 itemType) {
    const Json::Value& current = entry["curValue"];
    const Json::Value& values = entry["values"];
    if (!current.empty()) {
        const ErrorCode read = ReadValue(current, itemType, area.value, area.frame, area.valueString);
        if (read != ErrorCode::Success) return read;
    }
    if (values.isNull()) return ErrorCode::Success;

    area.array.numItems = area.enumeration.numItems = values.size();
    SCapItems& items = area.Items();
    for (Json::ArrayIndex i = 0; i < values.size(); ++i) {
        const ErrorCode read = ReadValue(values[i], itemType, items.values[i], items.frames[i], items.strings[i]);
        if (read != ErrorCode::Success) return read;
    }
    return ErrorCode::Success;
}

void ReadRange(const Json::Value& entry, CCapWorkArea& area) {
    const auto read = [&entry](const char* name, double& field) {
        if (!entry[name].isNull()) field = entry[name].asDouble();
    };
    area.range.currentValue = area.value;
    read("minValue", area.range.minValue);
    read("maxValue", area.range.maxValue);
    read("stepSize", area.range.stepSize);
    read("defValue", area.range.defaultValue);
}

bool IsCurrentValue(const CCapWorkArea& area, TW_UINT16 itemType, uint32_t index) {
    const SCapItems& items = area.Items();
    if (itemType <= TWTY_FIX32) {
        // A page hands back a negative item the way it was shown, as an unsigned number.
        const double item = items.values[index];
        return item == area.value || (itemType <= TWTY_INT32 && ToItemBits(item) == area.value);
    }
    if (itemType == TWTY_FRAME) return items.frames[index] == area.frame;
    return itemType <= TWTY_STR255 &&
           StringEquals(FixedText(items.strings[index]), FixedText(area.valueString), Case::Insensitive);
}

// False when the current value is none of the enumeration's.
bool ChooseCurrentIndex(const Json::Value& entry, CCapWorkArea& area, TW_UINT16 itemType) {
    if (const Json::Value& index = entry["curIndex"]; !index.isNull()) {
        area.enumeration.currentIndex = ToItemBits(index.asDouble());
        return true;
    }
    if (entry["curValue"].empty() || area.conType != TWON_ENUMERATION) return true;
    // A source that lists its frames as an enumeration lists what it will scan, not what it offers: a new frame
    // takes the place of them all, and the source itself judges it.
    if (area.cap == ICAP_FRAMES && entry["values"].isNull()) {
        area.enumeration.numItems = 1;
        area.enumeration.currentIndex = 0;
        area.Items().frames[0] = area.frame;
        return true;
    }
    for (uint32_t i = 0; i < area.ItemCount(); ++i) {
        if (!IsCurrentValue(area, itemType, i)) continue;
        area.enumeration.currentIndex = i;
        return true;
    }
    return false;
}

}  // namespace

bool CTwainBase::SetCapabilities() {
    if (!IsWorkerProcess() && !OpenSource()) return false;
    if (const auto result = RunElsewhere(MemberId::SetCapabilities)) return *result;

    std::optional<Json::Value> request = ParseJsonString(GetCapabilityJson(), JsonErrors::Quiet);
    SetCapabilityJson({});
    if (!request) return Fail(ErrorCode::InvalidValue);

    ErrorCode result = ErrorCode::InvalidValue;
    try {
        result = ApplyCapabilityRequest(*request);
        RemoveNullJsonMembers(*request);
    } catch (const Json::Exception& exception) {
        LogDebug("Json::exception: %s", exception.what());
    }
    SetErrorCode(result);
    SetCapabilityJson(SerializeJson(*request));
    return true;
}

ErrorCode CTwainBase::ApplyCapabilityRequest(Json::Value& request) {
    if (!request.isObject()) return ErrorCode::InvalidValue;
    const std::optional<ExceptionMode> batchMode = ReadExceptionMode(request, request);
    if (!batchMode || !ValidateCapabilityArray(request)) return ErrorCode::InvalidValue;
    const auto order = OrderEntries(request);
    if (!order) return ErrorCode::InvalidValue;

    int step = 0;
    for (const auto& [rank, position] : *order) {
        Log(LogLevel::Verbose, "finaly cap order: %d, %u-%d", rank, position, step++);
        Json::Value& entry = request["capabilities"][position];
        const std::optional<ExceptionMode> ownMode = ReadExceptionMode(request, entry);
        const bool ignore = (ownMode == ExceptionMode::Unset ? batchMode : ownMode) == ExceptionMode::Ignore;
        if (SetCapabilityFromJson(entry)) continue;

        SetJsonError(entry, GetErrorCode(), GetErrorText());
        if (!ignore) return GetErrorCode();
    }
    return ErrorCode::Success;
}

bool CTwainBase::SetCapabilityFromJson(Json::Value& entry) {
    const Json::Value& setting = entry;
    CCapWorkArea& area = m_Capability;
    area.cap = static_cast<TW_UINT16>(setting["capability"].asUInt());
    if (!setting["conType"].isNull()) {
        area.conType = static_cast<TW_UINT16>(setting["conType"].asUInt());
    } else if (!CapGet()) {
        return false;
    }

    if (HoldsNothing(setting)) {
        LogDebug("curValue and values all are empty");
        return Fail(ErrorCode::ValueOutOfRange);
    }
    if (!setting["valueType"].isNull()) area.valueType = static_cast<TW_UINT16>(setting["valueType"].asUInt());
    if (const ErrorCode read = ReadValues(setting, area, GetCapItemType()); read != ErrorCode::Success) {
        return Fail(read);
    }
    if (!ChooseCurrentIndex(setting, area, GetCapItemType())) return Fail(ErrorCode::InvalidValue);
    ReadRange(setting, area);
    return SendCapabilityEntry(entry);
}

// A single value is what most sources take, and it does not narrow their choices. The others want their own container.
bool CTwainBase::SendCapabilityEntry(Json::Value& entry) {
    const TW_UINT16 ownConType = m_Capability.conType;
    if (!std::as_const(entry)["curValue"].empty()) m_Capability.conType = TWON_ONEVALUE;
    if (CapSetRouted()) {
        SetJsonError(entry, ErrorCode::Success, "Successful");
        return true;
    }
    if (m_Capability.conType == ownConType) {
        LogDebug("CapSet ConType is OneValue, do not retry");
        return false;
    }
    m_Capability.conType = ownConType;
    LogDebug("CapSet use OneValue failed, use original ConType[%d] retry", ownConType);
    return CapSetRouted();
}
