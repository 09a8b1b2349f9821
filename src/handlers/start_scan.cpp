#include "handlers/start_scan.h"

#include <algorithm>

#include "client/twain_client.h"
#include "dispatch/parameters.h"
#include "foundation/json.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "handlers/capability_json.h"
#include "handlers/device_list.h"
#include "handlers/device_selection.h"
#include "handlers/network_scan.h"
#include "handlers/scan_sections.h"
#include "handlers/scan_settings.h"

namespace {

// All that is known about each page, and none of the events that wait for an answer.
constexpr uint32_t kWaitingEvents =
    TransferOption::kPreAllTransfersEvent | TransferOption::kPreTransferEvent | TransferOption::kPostTransferEvent;
constexpr uint32_t kTransferOptions = (TransferOption::kDefault & ~kWaitingEvents) | TransferOption::kKeepImageInfo |
                                      TransferOption::kExtImageInfo | TransferOption::kShortExtInfo;

struct SScannerName {
    std::string_view name;
    DeviceType type;
};

constexpr SScannerName kPrefixes[] = {
    {"WIA-", DeviceType::Wia},         {"WIATWAIN-", DeviceType::WiaTwain}, {"eSCL-", DeviceType::Escl},
    {"Twain64-", DeviceType::Twain64}, {"ICA-", DeviceType::Ica},           {"Sane-", DeviceType::Sane},
};

// What a network scanner may say to its settings without ending a scan that ignores failures.
constexpr int32_t kToleratedConditions[] = {TWCC_BADCAP,         TWCC_BADVALUE,        TWCC_BADDEST,
                                            TWCC_CAPUNSUPPORTED, TWCC_CAPBADOPERATION, TWCC_CAPSEQERROR,
                                            TWCC_PAPERJAM,       TWCC_PAPERDOUBLEFEED};

SScannerName ParseScannerName(std::string_view text) {
    for (const auto& [prefix, type] : kPrefixes) {
        if (StartsWith(text, prefix, Case::Insensitive)) return {text.substr(prefix.size()), type};
    }
    return {text, DeviceType::Twain};
}

// One request. Each step of its preparation gives the answer that ends it, or nothing.
class ScanRun {
public:
    ScanRun(CommandCall& call, const Json::Value& request)
        : m_call(call),
          m_client(call.client),
          m_request(request),
          m_stopAtFailure(StopsAtFailure(request, false)),
          m_profile(ReadMember<std::string>(request, "profile")),
          m_sections(call, m_stopAtFailure, ReadMember<bool>(request, "bfuncScanStatus")) {}

    std::optional<Answer> Prepare();
    Answer Acquire();

private:
    std::optional<Answer> FindDevice();
    std::optional<Answer> SettleDevice();
    std::optional<Answer> SelectDevice();
    std::optional<Answer> RefuseSettings(const SScanCapabilities& capabilities);
    std::optional<Answer> SetCapabilities(const Json::Value& capabilities);
    void NoteRefusedSettings(const Json::Value& entries);
    Answer CloseAndFail(const SStepOutcome& failure);
    Answer CloseAndFailAt(const char* step);

    CommandCall& m_call;
    CTwainClient& m_client;
    const Json::Value& m_request;
    const bool m_stopAtFailure;
    const std::string m_profile;
    ScanSections m_sections;

    std::string m_deviceText;
    Json::Value m_device;
    DeviceType m_deviceType = DeviceType::None;
    bool m_isOpen = false;
};

std::optional<Answer> ScanRun::Prepare() {
    if (auto refusal = FindDevice()) return refusal;
    const SScanCapabilities capabilities = m_profile.empty() ? BuildCapabilityRequest(m_request) : SScanCapabilities{};
    if (const Json::Value& request = capabilities.request; !request.isNull() && IsLogEnabled(LogLevel::Info)) {
        Log(LogLevel::Info, "caps:%s", SerializeJson(request).c_str());
    }
    if (auto refusal = RefuseSettings(capabilities)) return refusal;

    if (auto refusal = SettleDevice()) return refusal;
    if (auto refusal = capabilities.request.isNull() ? SelectDevice() : SetCapabilities(capabilities.request)) {
        return refusal;
    }
    if (IsNetworkType(m_deviceType)) return std::nullopt;
    if (const auto failure = m_sections.Apply(m_request, m_profile)) return CloseAndFail(*failure);
    return std::nullopt;
}

std::optional<Answer> ScanRun::FindDevice() {
    if (!m_request.isMember("scanner")) {
        m_deviceText = ReadMember<std::string>(m_request, "device");
        return std::nullopt;
    }

    const auto text = ReadMember<std::string>(m_request, "scanner");
    const auto [name, type] = ParseScannerName(text);
    m_deviceType = type;
    if (!name.empty()) {
        if (const auto device = FindDeviceByName(m_call, name, type, /*refresh=*/m_stopAtFailure)) {
            m_deviceText = SerializeJson(*device);
            return std::nullopt;
        }
        const ErrorCode error = m_client.GetErrorCode();
        if (error == ErrorCode::ScanDisallowed) return CreateResult(false);
        // The listing was cut short by a worker's death or its time-out.
        if (error == ErrorCode::Timeout) return CreateFailure(false, error);
        // Whatever the request says of failures: another scanner would scan in place of the one that it names.
        return CreateFailure(false, ErrorCode::DeviceOffline);
    }
    m_deviceText = m_client.GetDeviceJson();
    return std::nullopt;
}

// Without a device, it is whichever the client opens.
std::optional<Answer> ScanRun::SettleDevice() {
    Log(LogLevel::Info, "device: %s", m_deviceText.c_str());
    if (m_deviceText.empty()) {
        m_isOpen = m_client.OpenSource();
        if (!m_isOpen) return CloseAndFailAt("OpenSource");
        m_deviceText = m_client.GetDeviceJson();
    }

    std::optional<Json::Value> device = ParseJsonString(m_deviceText);
    if (!device) return CreateFailure(false, ErrorCode::DeviceParseFailed, "Failed to parse device.");
    m_device = std::move(*device);
    if (m_device.isMember("deviceType")) m_deviceType = static_cast<DeviceType>(m_device["deviceType"].asInt());
    return std::nullopt;
}

std::optional<Answer> ScanRun::SelectDevice() {
    if (m_isOpen || IsNetworkType(m_deviceType) || DeviceSelect(m_call, m_device)) return std::nullopt;
    LogDebug("Select Device failed.");
    return CloseAndFailAt("Select Device");
}

// A setting of no use ends the scan before anything is opened or set, or is noted as a refusal of the source would be.
std::optional<Answer> ScanRun::RefuseSettings(const SScanCapabilities& capabilities) {
    if (const Json::Value& failure = capabilities.failure; !failure.isNull()) {
        return CreateFailure(SerializeJson(failure), ErrorCode{JsonInt(failure, "errorCode", 0)},
                             JsonText(failure, "errorString"));
    }
    NoteRefusedSettings(capabilities.refused);
    return std::nullopt;
}

// A batch that ignores failures succeeds whatever the source refused; the page is told of each refusal.
void ScanRun::NoteRefusedSettings(const Json::Value& entries) {
    for (const Json::Value& entry : entries) {
        const int32_t code = JsonInt(entry, "errorCode", 0);
        if (code == 0) continue;
        m_sections.AppendStepError("setCapabilities", {ErrorCode{code}, JsonText(entry, "errorString")},
                                   SerializeJson(entry));
    }
}

std::optional<Answer> ScanRun::SetCapabilities(const Json::Value& capabilities) {
    const SCapabilityResult result = SetCapabilitiesForDevice(m_call, m_device, capabilities);
    Log(LogLevel::Info, "Open device error code:%d", ToInt(result.code));
    if (result.code == ErrorCode::Success) {
        NoteRefusedSettings(JsonMember(result.answer, "capabilities"));
        return std::nullopt;
    }
    if (m_stopAtFailure || std::ranges::count(kToleratedConditions, ToInt(result.code)) == 0) {
        return CreateFailure(result.Text(), result.code, result.message);
    }
    m_sections.AppendStepError("setCapabilities", {result.code, result.message}, result.Text());
    return std::nullopt;
}

Answer ScanRun::Acquire() {
    m_sections.SendBeforeAcquireEvent();
    const CTwainClient::ScanEnd end(m_client);
    m_client.ResetError();
    if (IsNetworkType(m_deviceType)) {
        const Json::Value& info = JsonMember(m_device, "deviceInfo");
        return CreateResult(ScanNetworkDevice(m_call, {m_deviceType, info.isObject() ? info : Json::Value()}));
    }

    m_client.SetAcquireOptionsJson({});
    const bool started = m_client.AcquireImage();
    if (!started) Log(LogLevel::Error, "AcquireImage failed.");
    const ErrorCode code = started ? ErrorCode::Success : m_client.GetErrorCode();
    const std::string message = code == ErrorCode::Success ? "Successful" : m_client.GetErrorStringOfCode(code);
    if (ReadMember(m_request, "bDisableSourceAfterAcquire", true)) m_client.CloseSourceManager();
    return CreateOutcome(started, code, message);
}

Answer ScanRun::CloseAndFail(const SStepOutcome& failure) {
    m_client.CloseSourceManager();
    return CreateOutcome(false, failure.code, failure.message);
}

Answer ScanRun::CloseAndFailAt(const char* step) {
    return CloseAndFail({m_client.GetErrorCode(), step + (" error: " + m_client.GetCurrentErrorString())});
}

}  // namespace

Answer StartScan(CommandCall& call) {
    // Nothing that was set before reaches its scan, so a source lost before is of no account.
    call.client.StartAfresh([&] { return call.client.CloseSourceManager(); });
    call.client.SetTransferOptions(kTransferOptions);
    if (call.command.parameters.empty()) return ScanRun(call, Json::objectValue).Acquire();

    const Json::Value& request = call.command.parameters.front();
    if (!request.isObject()) return RefuseParameterType(call.client.CloseSourceManager());
    ScanRun run(call, request);
    std::optional<Answer> refusal = run.Prepare();
    return refusal ? std::move(*refusal) : run.Acquire();
}
