// Commands about the client and the service themselves, and those that belong to no other family.
#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "handlers/command_families.h"
#include "handlers/device_selection.h"
#include "handlers/run_command.h"
#include "service/server_certificate.h"
#include "service/settings.h"

namespace {

Answer GetVersionInfo(CTwainClient& client) {
    const std::string identity = client.GetVersionInfo();
    const std::string core = GetCoreVersion();
    LogDebug("TwainTask::VersionInfo: %s %s", identity.c_str(), core.c_str());
    const std::string certificateExpiry = PrepareServerCertificate(client.GetCurrentDomain());
    return CreateResultList({core.empty() ? identity : core, "", "64", "", certificateExpiry});
}

Answer SetOperationTimeout(CommandCall& call) {
    const auto request = ParameterReader(call.command).Get<Json::Value>(0);
    const std::string operation = JsonText(request, "operation");
    const std::optional<uint32_t> milliseconds = JsonToU32(JsonMember(request, "timeout"));
    if (!milliseconds || (operation != "enumSource" && operation != "pageTransfer")) return CreateTypeError();

    const SessionTimeout which = operation == "enumSource" ? SessionTimeout::EnumSource : SessionTimeout::PageTransfer;
    call.client.SetSessionTimeout(which, *milliseconds);
    return CreateResult(true);
}

void CloseWorkerProcess(CommandCall& call) {
    CloseNetworkSource(call);
    call.client.CloseWorkerProcess();
}

}  // namespace

CommandFamily StatusCommands() {
    using Client = CTwainClient;
    static const CommandRow rows[] = {
        Method("ErrorCode", &Client::GetSessionErrorCode),
        Method("ErrorString", &Client::GetErrorText),
        Property("LogLevel", &Client::GetLogLevel, &Client::SetLogLevel),

        Property("VersionInfo", GetVersionInfo, &Client::SetVersionInfo),
        Property("Manufacturer", &Client::GetManufacturer, &Client::SetManufacturer),
        Property("ProductFamily", &Client::GetProductFamily, &Client::SetProductFamily),
        Property("ProductName", &Client::GetProductName, &Client::SetProductName),
        Method("GetAddOnVersion", &Client::GetAddOnVersion),

        {"setOperationTimeout", SetOperationTimeout},
        Method("SetOpenSourceTimeout",
               [](Client& client, int32_t milliseconds) { client.SetOpenSourceTimeout(milliseconds); }),
        Method("SetCancel", &Client::SetCancel),
        Method("CloseWorkerProcess", CloseWorkerProcess),
        Method("SetLanguageForSecurity",
               [](Client& client, int32_t language) { client.SetLanguageForSecurity(language); }),

        Method("PrintEx",
               [](Client& client, bool showDialog, const std::optional<std::string>& images) {
                   return client.PrintEx(showDialog, images.value_or("-1"));
               }),
        Method("GetSystemDefaultPrinter", &Client::GetDefaultPrinterName),

        {"runCommand", RunCommand},
    };
    return rows;
}
