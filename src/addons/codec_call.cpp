#include "addons/codec_call.h"

#include "addons/module_log.h"

CImaging::Call::Call(CImaging& front) : m_front(front), m_module(front.LoadAddOnModule()), m_entries{m_module.handle} {}

bool CImaging::Call::Require(bool present, std::string_view nameInErrorText) {
    if (present) return true;
    lastError = ::GetLastError();
    if (m_module.handle) {
        LogMissingEntry();
        m_front.SetErrorString("Failed to GetProcAddress " + std::string(nameInErrorText));
    } else {
        m_front.SetErrorString("Failed to load " + m_module.path + ". The file is missing.");
    }
    return false;
}

int32_t LogFromCodec(void*, int32_t level, const char* text) {
    LogModuleMessage("image", level, text);
    return 0;
}
