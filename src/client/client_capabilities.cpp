// The page's access to the capability work area, and to whole batches of capabilities.
#include "client/twain_client.h"

#include <json/value.h>

#include "foundation/json.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"

namespace {

constexpr size_t kMaxCapValueString = 254;

}  // namespace

// The request and the answer share one JSON text: the base reads what is set here and the answer
// is read from the same place. A failure gives an empty string.
std::string CTwainClient::GetCapabilities(std::string request) {
    SetCapabilityJson(std::move(request));
    return Base::GetCapabilities() ? GetCapabilityJson() : std::string();
}

Json::Value CTwainClient::SetCapabilities(const Json::Value& request) {
    ClearError();
    SetCapabilityJson(SerializeJson(request));
    // The base's result is not passed on. The caller gets the JSON as it stands afterwards, or a
    // null value if that does not parse.
    Base::SetCapabilities();
    return ParseJsonString(GetCapabilityJson(), JsonErrors::Quiet).value_or(Json::Value());
}

void CTwainClient::SetCapValueString(std::string_view text) {
    ClearError();
    const std::scoped_lock lock(m_stateLock);
    // The limit is applied after the conversion, so it counts ANSI bytes and not those of the
    // UTF-8 text: 300 converted bytes are cut to the first 254.
    CopyToFixedText(CapWorkArea().valueString, Utf8ToAnsiString(text).substr(0, kMaxCapValueString));
}

// Sets the client's error either way. With a count of 3, indexes 0 to 2 pass, while -1 and 3 fail
// with InvalidIndex; with a count of 0 every index fails.
bool CTwainClient::CheckCapIndex(int32_t index, uint32_t count) {
    return index >= 0 && static_cast<uint32_t>(index) < count ? Succeed() : Fail(ErrorCode::InvalidIndex);
}

double CTwainClient::GetCapItems(int32_t index) {
    const std::scoped_lock lock(m_stateLock);
    // A refused index gives 0 too, so only the error code tells it from a stored 0.
    return CheckCapIndex(index, CapWorkArea().ItemCount()) ? CapWorkArea().Items().values[index] : 0;
}

bool CTwainClient::SetCapItems(int32_t index, double value) {
    const std::scoped_lock lock(m_stateLock);
    // The bound is kMaxCapItems and not the current item count, so values can be written beyond
    // the items counted so far.
    if (!CheckCapIndex(index, kMaxCapItems)) return false;
    CapWorkArea().Items().values[index] = value;
    return true;
}

std::string CTwainClient::GetCapItemsString(int32_t index) {
    const std::scoped_lock lock(m_stateLock);
    if (!CheckCapIndex(index, CapWorkArea().ItemCount())) return {};
    return ReadAnsi(CapWorkArea().Items().strings[index]);
}

bool CTwainClient::SetCapItemsString(int32_t index, std::string_view text) {
    const std::scoped_lock lock(m_stateLock);
    // Unlike numbers and frames, a string can be written only below the current item count.
    if (!CheckCapIndex(index, CapWorkArea().ItemCount())) return false;
    CopyToFixedText(CapWorkArea().Items().strings[index], Utf8ToAnsiString(text));
    return true;
}

SFrame CTwainClient::CapGetFrame(int32_t index) {
    const std::scoped_lock lock(m_stateLock);
    const CCapWorkArea& area = CapWorkArea();
    // A single value has its own frame outside the item array. The index is then ignored and not
    // checked, so any number serves.
    if (area.conType == TWON_ONEVALUE) return Read(area.frame);
    return CheckCapIndex(index, area.ItemCount()) ? area.Items().frames[index] : SFrame();
}

bool CTwainClient::CapSetFrame(int32_t index, const SFrame& frame) {
    const std::scoped_lock lock(m_stateLock);
    CCapWorkArea& area = CapWorkArea();
    const bool isSingle = area.conType == TWON_ONEVALUE;
    // The index is checked only if the frame goes into the item array.
    if (!isSingle && !CheckCapIndex(index, kMaxCapItems)) return false;
    Write(isSingle ? area.frame : area.Items().frames[index], frame);
    return true;
}
