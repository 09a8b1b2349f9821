#include "rest/scanners.h"

#include <mutex>
#include <set>

#include "foundation/base64.h"
#include "foundation/immortal.h"
#include "foundation/json_members.h"

namespace {

// A device's key is its JSON as we write it, in which neither blanks nor the order of members differ.
struct BusyScanners {
    std::mutex lock;
    std::set<std::string> keys;
};

Immortal<BusyScanners> g_busy;

}  // namespace

Json::Value MakeScannerJson(const Json::Value& device) {
    Json::Value scanner;
    scanner["name"] = Base64DecodeToString(JsonText(device, "name"));
    scanner["type"] = JsonMember(device, "deviceType");
    scanner["device"] = SerializeJson(device);
    return scanner;
}

std::optional<ScannerLock> ScannerLock::Acquire(const Json::Value& device) {
    std::string key = SerializeJson(device);
    const std::scoped_lock lock(g_busy->lock);
    if (!g_busy->keys.insert(key).second) return std::nullopt;
    return ScannerLock(std::move(key));
}

bool ScannerLock::IsScannerBusy(const Json::Value& device) {
    const std::string key = SerializeJson(device);
    const std::scoped_lock lock(g_busy->lock);
    return g_busy->keys.contains(key);
}

ScannerLock::~ScannerLock() {
    if (m_key.empty()) return;
    const std::scoped_lock lock(g_busy->lock);
    g_busy->keys.erase(m_key);
}
