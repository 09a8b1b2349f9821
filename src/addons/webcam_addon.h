// The worker's front of the webcam module (<corvantis/webcam.h>). It owns the module's one instance, and belongs to the
// thread of its main window. Without an instance every call fails.
#pragma once

#include <memory>
#include <string>

#include "addons/addon_base.h"
#include "foundation/global_block.h"
#include "twain/member_id.h"

struct WebcamInstance;

class CWebcamAddon : public CAddOnBase {
public:
    CWebcamAddon();
    ~CWebcamAddon() override;

    // Counts until there is an instance.
    void SetCustomDllPath(std::string path) { m_customPath = std::move(path); }
    // True at once when there is one. A failure leaves the error text, and the next call tries again.
    bool CreateWebcamInstance();

    // Calls the entry that is named like the member; false when there is none such.
    bool Call(MemberId member);

    // The fields of the two records, without the copy header.
    bool LoadTwainBaseforServer(ByteView request);
    GlobalBlock SaveTwainBaseforClient();

    void SetFileMappingName(const std::string& name);
    // The DIB that the notice announced; nothing when it went another way.
    GlobalBlock GetFrame(uint32_t notice);

private:
    struct Entries;

    std::string m_customPath;
    std::unique_ptr<const Entries> m_entries;
    WebcamInstance* m_instance = nullptr;
    uint32_t m_loadState = 0;
};
