#include "handlers/inner_commands.h"

#include "client/twain_client.h"
#include "dispatch/twain_task.h"

Answer RunCommandByName(CommandCall& call, std::string method, std::vector<Json::Value> parameters) {
    // Even in failing, these two close the source or tell the page that its scan is over.
    if ((method == "AcquireImage" || method == "StartScan") && call.client.IsScanTaskPending()) {
        Answer refusal = CreateFailure(false, ErrorCode::Busy, call.client.GetCurrentErrorString());
        refusal.name = std::move(method);
        return refusal;
    }
    return call.task.CallFunction(call.command, std::move(method), std::move(parameters));
}

std::vector<Json::Value> SpreadParameters(const Json::Value& value) {
    if (value.isArray()) return {value.begin(), value.end()};
    return {value};
}
