/*
 * Turns the JSON script into an SScript. Without a file the defaults stand, and a key that is left
 * out keeps its default too. Words for faults and dialog actions go through maps that throw for an
 * unknown word.
 */
#include "script.h"

#include <json/value.h>

#include <map>

#include "../home.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "foundation/paths.h"

namespace {

Fault ParseFault(const std::string& kind) {
    const std::map<std::string, Fault> kinds = {
        {"", Fault::None},
        {"jam", Fault::Jam},
        {"double-feed", Fault::DoubleFeed},
        {"cancel", Fault::Cancel},
        {"hang", Fault::Hang},
        {"crash", Fault::Crash},
        {"hold", Fault::Hold},
        {"false-size", Fault::FalseSize},
        {"cut-jpeg", Fault::CutJpeg},
        {"offline", Fault::Offline},
        {"crash-on-open", Fault::CrashOnOpen},
        {"hang-on-list", Fault::HangOnList},
        {"crash-on-list", Fault::CrashOnList},
        {"crash-on-set", Fault::CrashOnSet},
        {"hold-on-set", Fault::HoldOnSet},
        {"crash-on-enable", Fault::CrashOnEnable},
        {"empty-feeder-notice", Fault::EmptyFeederNotice},
    };
    // A misspelt kind throws std::out_of_range instead of passing for no fault. The empty string
    // is in the map because a script without a fault reads as one.
    return kinds.at(kind);
}

DialogUser ParseDialogUser(const std::string& action) {
    const std::map<std::string, DialogUser> actions = {
        {"scan", DialogUser::Scans},
        {"scan-and-close", DialogUser::ScansAndCloses},
        {"close", DialogUser::Closes},
        {"wait", DialogUser::Waits},
    };
    return actions.at(action);
}

// In the order given, which is the order in which the source offers them.
std::vector<int> ParseList(const Json::Value& list, std::vector<int> fallback) {
    // Only a missing or null list takes the fallback; an empty array is a list of its own and
    // stays empty.
    if (list.isNull()) return fallback;
    std::vector<int> numbers;
    for (const Json::Value& number : list) {
        numbers.push_back(number.asInt());
    }
    return numbers;
}

// Becomes a set, so order and duplicates in the file do not matter.
std::set<int> ParseNumbers(const Json::Value& list) {
    const std::vector<int> numbers = ParseList(list, {});
    return {numbers.begin(), numbers.end()};
}

}  // namespace

SScript SScript::Read() {
    SScript script;
    const std::optional<std::string> text = ReadWholeFile(HomePath("virtual-scanner.json"));
    if (!text) return script;
    // Text that cannot be parsed throws here and does not fall back to the defaults.
    const Json::Value root = ParseJsonStrict(*text).value();

    script.sheets = root.get("sheets", script.sheets).asInt();
    script.resolution = root.get("resolution", script.resolution).asInt();
    script.pixelType = root.get("pixelType", script.pixelType).asInt();
    script.pixelTypes = ParseList(root["pixelTypes"], script.pixelTypes);
    script.resolutions = ParseList(root["resolutions"], script.resolutions);
    script.duplex = root.get("duplex", script.duplex).asBool();
    // A missing key reads as null, which converts to false, 0 or an empty string. Plain indexing
    // thus suits members whose default is just that; the others need get() with the default, or a
    // missing "duplex" would turn duplex off.
    script.framesEnumerated = root["framesEnumerated"].asBool();
    script.noiseBits = root["noiseBits"].asInt();
    script.blankPages = ParseNumbers(root["blankPages"]);
    for (const Json::Value& barcode : root["barcodes"]) {
        script.barcodes.push_back(barcode.asString());
    }
    script.magneticData = root["magneticData"].asString();

    // Indexing a null value gives null again, so a script without "fault" needs no check of its
    // own.
    script.fault = ParseFault(root["fault"]["kind"].asString());
    script.faultPage = root["fault"].get("page", script.faultPage).asInt();
    script.faultCapability = root["fault"]["capability"].asInt();
    script.dialog = ParseDialogUser(root.get("dialog", "scan").asString());

    script.unsupported = ParseNumbers(root["unsupported"]);
    script.flatbed = root.get("flatbed", script.flatbed).asBool();
    script.ownContainersOnly = root["ownContainersOnly"].asBool();
    script.alignedRows = root["alignedRows"].asBool();
    script.trace = root["trace"].asBool();
    return script;
}

std::string HomePath(const char* name) {
    // The parts are joined as they are, so SimulatorHome must end in a separator.
    return SimulatorHome() + name;
}
