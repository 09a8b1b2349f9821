#include "service/token_rights.h"

const STokenRight& GetAudienceRight() {
    static const STokenRight audience{"allowedIPDomains", Json::arrayValue};
    return audience;
}

const std::vector<STokenRightGroup>& GetTokenRightGroups() {
    static const std::vector<STokenRightGroup> groups = {
        {"imageCaptureAppManagement",
         {
             {"allowLaunchApp", true},
             {"allowedRemoteUrls", Json::arrayValue},
         }},
        {"scannerManagement",
         {
             {"allowListScanners", true},
             {"allowLockScanners", true},
             {"allowedScanners", Json::arrayValue},
             {"allowScanFromAllScanners", true},
         }},
        {"documentManagement",
         {
             {"allowCreateDocuments", true},
             {"requirePassword", true},
             {"defaultPassword", ""},
         }},
    };
    return groups;
}
