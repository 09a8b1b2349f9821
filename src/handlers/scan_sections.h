// The sections "ui", "fileXfer" and "profile" of a "StartScan" request. Their steps are inner commands; one that fails
// either stops the scan, or is noted for the page and passed over. A source that is lost meanwhile with its worker
// stops it whatever the request says: the settings went with it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/command_map.h"

struct SStepOutcome {
    ErrorCode code = ErrorCode::Success;
    std::string message = {};
};

class ScanSections {
public:
    // The page hears of ignored failures only when it wants a report. Constructed once the scan's session has been
    // closed, before its source is opened.
    ScanSections(CommandCall& call, bool stopAtFailure, bool wantsReport);

    // Gives the failure that stopped it, if one did.
    std::optional<SStepOutcome> Apply(const Json::Value& scanRequest, const std::string& profile);

    void AppendStepError(const char* name, const SStepOutcome& outcome, std::string actualValue);
    void SendBeforeAcquireEvent() const;

private:
    struct SStep;

    bool ApplyUISection(const Json::Value& ui);
    bool ApplyFileXferSection(const Json::Value& fileXfer);
    bool ApplyProfile(const std::string& profile);

    SStepOutcome CallCommandByName(const char* method, std::vector<Json::Value> parameters);
    SStepOutcome SetFileXferInfo(const Json::Value& fileXfer);
    SStepOutcome SetCapabilityByCommands(uint16_t capability, const Json::Value& value);
    bool GoesOnAfter(const SStep& step, const SStepOutcome& outcome);

    CommandCall& m_call;
    const bool m_stopAtFailure;
    const bool m_wantsReport;
    const uint32_t m_lostSources;
    Json::Value m_stepErrors = Json::arrayValue;
    std::optional<SStepOutcome> m_failure;
};
