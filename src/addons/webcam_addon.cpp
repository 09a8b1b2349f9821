#include "addons/webcam_addon.h"

#include <corvantis/webcam.h>

#include <algorithm>
#include <vector>

#include "addons/module_entry.h"
#include "foundation/string_utils.h"

namespace {

constexpr MemberId kMembers[] = {
    MemberId::OpenSourceManager,
    MemberId::CloseSourceManager,
    MemberId::CloseSource,
    MemberId::OpenSource,
    MemberId::EnableSource,
    MemberId::DisplayPropertyPage,
    MemberId::SetWebcamVideoPropertySetting,
    MemberId::SetWebcamCameraControlPropertySetting,
    MemberId::SelectMediaTypeByIndex,
    MemberId::SelectResolutionForCamByIndex,
    MemberId::SelectFrameRateByIndex,
    MemberId::SetVideoRotateMode,
    MemberId::PlayVideo,
    MemberId::StopVideo,
    MemberId::PauseVideo,
    MemberId::ResumeVideo,
};

// Null when the module has all that it must have.
const char* FindMissingEntry(HMODULE module) {
    std::vector<const char*> required = {"CreateInstance", "SaveTwainBaseforClient", "LoadTwainBaseforServer",
                                         "GetFrame"};
    std::ranges::transform(kMembers, std::back_inserter(required), MemberName);
    required.push_back(MemberName(MemberId::FreeWebcamInstance));

    const auto missing = std::ranges::find_if(required, [&](auto name) { return !::GetProcAddress(module, name); });
    return missing == required.end() ? nullptr : *missing;
}

}  // namespace

struct CWebcamAddon::Entries {
    ModuleUse module;
    MODULE_ENTRY(CreateInstance);
    MODULE_ENTRY(FreeWebcamInstance);
    MODULE_ENTRY(LoadTwainBaseforServer);
    MODULE_ENTRY(SaveTwainBaseforClient);
    MODULE_ENTRY(GetFrame);
    MODULE_ENTRY(SetFileMappingName);
};

CWebcamAddon::CWebcamAddon() : CAddOnBase(AddOnType::Webcam) {}

CWebcamAddon::~CWebcamAddon() {
    if (m_instance) m_entries->FreeWebcamInstance(m_instance);
}

bool CWebcamAddon::CreateWebcamInstance() {
    if (m_instance) return true;

    const LoadedAddOn loaded = LoadAddOnModule(m_customPath);
    if (!loaded.handle) {
        SetErrorString("Failed to load " + loaded.path + ". The file is missing.");
        return false;
    }
    if (const char* missing = FindMissingEntry(loaded.handle)) {
        SetErrorString(std::string("Failed to GetProcAddress ") + missing);
        return false;
    }

    m_entries = std::make_unique<const Entries>(Entries{loaded.handle});
    char reason[WEBCAM_ERROR_SIZE] = {};
    m_instance = m_entries->CreateInstance(loaded.handle, GetMainWindow(), reason);
    SetErrorString(m_instance ? "" : "Failed to createwebcamInstance " + std::string(FixedText(reason)));
    return m_instance != nullptr;
}

bool CWebcamAddon::Call(MemberId member) {
    if (!m_instance || std::ranges::find(kMembers, member) == std::end(kMembers)) return false;
    return GetModuleEntry<decltype(&::OpenSource)>(m_entries->module, MemberName(member))(m_instance) != 0;
}

bool CWebcamAddon::LoadTwainBaseforServer(ByteView request) {
    const auto size = static_cast<uint32_t>(request.size());
    return m_instance && m_entries->LoadTwainBaseforServer(m_instance, request.data(), size, &m_loadState);
}

GlobalBlock CWebcamAddon::SaveTwainBaseforClient() {
    void* block = nullptr;
    const bool saved = m_instance && m_entries->SaveTwainBaseforClient(m_instance, AllocateForModule, &block);
    GlobalBlock reply = GlobalBlock::Adopt(block);
    return saved ? std::move(reply) : GlobalBlock();
}

void CWebcamAddon::SetFileMappingName(const std::string& name) {
    if (m_instance && m_entries->SetFileMappingName) m_entries->SetFileMappingName(m_instance, name.c_str());
}

GlobalBlock CWebcamAddon::GetFrame(uint32_t notice) {
    void* block = nullptr;
    const bool taken = m_instance && m_entries->GetFrame(m_instance, notice, AllocateForModule, &block);
    GlobalBlock dib = GlobalBlock::Adopt(block);
    return taken ? std::move(dib) : GlobalBlock();
}
