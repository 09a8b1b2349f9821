#include "handlers/inner_commands.h"

#include <algorithm>
#include <string_view>

#include "client/twain_client.h"
#include "dispatch/twain_task.h"

namespace {

// The commands that start a scan or a capture, and end it with its own OnPostAllTransfers.
constexpr std::string_view kScanStartingCommands[] = {"AcquireImage", "StartScan", "EnableSource", "EnableSourceUI",
                                                      "CaptureImage"};

Answer Refuse(std::string method, ErrorCode code, std::optional<std::string> description = {}) {
    Answer refusal = CreateFailure(false, code, std::move(description));
    refusal.name = std::move(method);
    return refusal;
}

}  // namespace

Answer RunCommandByName(CommandCall& call, std::string method, std::vector<Json::Value> parameters) {
    if (std::ranges::find(kScanStartingCommands, method) != std::end(kScanStartingCommands)) {
        // One inside a scan would be a second scan, and the two would end as one.
        if (CTwainClient::ScanEnd::IsHeld(call.client)) {
            call.client.Fail(ErrorCode::InvalidValue);
            return Refuse(std::move(method), ErrorCode::InvalidValue);
        }
        // Even in failing, these two close the source or tell the page that its scan is over.
        const bool closes = method == "AcquireImage" || method == "StartScan";
        if (closes && call.client.IsScanTaskPending()) {
            return Refuse(std::move(method), ErrorCode::Busy, call.client.GetCurrentErrorString());
        }
    }
    return call.task.CallFunction(call.command, std::move(method), std::move(parameters));
}

std::vector<Json::Value> SpreadParameters(const Json::Value& value) {
    if (value.isArray()) return {value.begin(), value.end()};
    return {value};
}
