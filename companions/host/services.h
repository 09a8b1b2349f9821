// What the host does for the library besides sending. The library's function types carry no context, so there is one
// instance, which must outlive every call into the library.
#pragma once

#include <corvantis/host.h>

#include <map>
#include <mutex>
#include <string>

#include "foundation/global_block.h"
#include "foundation/handles.h"

class CLibrary;

class CHostServices {
public:
    static int Fetch(const char* scheme, const char* module, const char* url, HostImageRecord* record,
                     uint32_t* value) noexcept;
    static int MapUpload(const char* text1, const char* text2, const char* route, const HostUploadRecord* record,
                         uint32_t recordSize) noexcept;
    static int CallModule(const char* alias, const char* module, const char* command, const char* argument,
                          uintptr_t further) noexcept;
    static int AskModule(const char* alias, const char* module, const char* command, const char* argument,
                         uint32_t argumentLength, HostAnswerCallback callback, void* context) noexcept;

    // `stopRequest` is set when the library asks the host to stop.
    explicit CHostServices(const Event& stopRequest);
    CHostServices(const CHostServices&) = delete;
    CHostServices& operator=(const CHostServices&) = delete;
    ~CHostServices();

    void Serve(const CLibrary& library) { m_library = &library; }

    // The plain bytes of a published upload, once: its file is deleted. False for an unknown id.
    GlobalBlock TakeUpload(const std::string& id);

private:
    const Event& m_stopRequest;
    const CLibrary* m_library = nullptr;
    std::mutex m_mutex;
    std::map<std::string, HostUploadRecord> m_uploads;
};
