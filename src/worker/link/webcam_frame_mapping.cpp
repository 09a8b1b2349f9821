#include "worker/link/webcam_frame_mapping.h"

#include "addons/webcam_section.h"
#include "foundation/accounts.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"

namespace {

WebcamSection& SectionOf(const UniqueMappedView& view) {
    return *static_cast<WebcamSection*>(view.get());
}

}  // namespace

std::optional<WebcamFrameMapping> WebcamFrameMapping::Create(const std::string& linkName, uint32_t workerProcessId) {
    const auto descriptor = AllowSystemAndUserOf(workerProcessId);
    if (!descriptor) LogDebug("failed to create security des");
    SECURITY_ATTRIBUTES security = {sizeof security, descriptor.get(), FALSE};

    WebcamFrameMapping mapping;
    if (mapping.CreateObjects(linkName, security)) return mapping;
    LogDebug("use old memory copy for webcam");
    return std::nullopt;
}

// Only objects that the service made itself: the worker, which knows the names, could have made a section whose
// pages are only reserved, or one over a file on a removable or remote disk, where reading a frame would fault, or hold
// a mutex of that name for ever.
bool WebcamFrameMapping::CreateObjects(const std::string& linkName, SECURITY_ATTRIBUTES& security) {
    std::string name;
    for (const std::string& candidate : WebcamSectionNames(linkName)) {
        name = candidate;
        m_section.reset(::CreateFileMappingA(INVALID_HANDLE_VALUE, &security, PAGE_READWRITE, 0, sizeof(WebcamSection),
                                             name.c_str()));
        if (m_section && ::GetLastError() != ERROR_ALREADY_EXISTS) break;
        if (m_section) Log(LogLevel::Error, "file mapping %s was there before", name.c_str());
        m_section.reset();
    }
    if (!m_section) {
        Log(LogLevel::Error, "failed to create file mapping %s", name.c_str());
        return false;
    }
    LogDebug("create file mapping %s", name.c_str());

    m_view.reset(::MapViewOfFile(m_section.get(), FILE_MAP_WRITE, 0, 0, sizeof(WebcamSection)));
    if (!m_view) {
        Log(LogLevel::Error, "failed to map file view");
        return false;
    }

    WebcamSectionHeader& header = SectionOf(m_view).header;
    const std::string mutexName = (name + "_mutex").substr(0, sizeof header.mutexName - 1);
    header.encoded = 0;
    header.frameSize = 0;
    CopyToFixedText(header.mutexName, mutexName);
    m_mutex.reset(::CreateMutexA(&security, FALSE, mutexName.c_str()));
    if (m_mutex && ::GetLastError() == ERROR_ALREADY_EXISTS) m_mutex.reset();
    if (!m_mutex) {
        Log(LogLevel::Error, "failed to create mutex %s(%lu)", mutexName.c_str(), ::GetLastError());
        return false;
    }
    LogDebug("create mutex %s", mutexName.c_str());
    return true;
}

SFrameReading WebcamFrameMapping::Read(uint32_t timeoutMs) const {
    WebcamSection& section = SectionOf(m_view);
    const WebcamSectionLock lock(m_mutex.get(), timeoutMs);
    if (lock.WasAbandoned()) section.header.frameSize = 0;
    if (lock.WasAbandoned() || lock.TimedOut()) return {.writerStuck = true};
    if (!lock) return {};

    // Read once: the worker may change it in spite of the mutex.
    const uint64_t size = static_cast<volatile uint64_t&>(section.header.frameSize);
    if (size == 0 || size > sizeof section.frame) return {};
    LogTrace("read webcam frame: %d", static_cast<int>(size));

    GlobalBlock bytes = GlobalBlock::CopyOf({section.frame, static_cast<size_t>(size)});
    if (!bytes) return {};
    return {std::make_shared<const SWebcamFrame>(std::move(bytes), section.header.encoded != 0)};
}
