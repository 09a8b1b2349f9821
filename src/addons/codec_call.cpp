#include "addons/codec_call.h"

#include "foundation/log.h"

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
    switch (level) {
    case MODULE_LOG_ERROR: Log(LogLevel::Error, "image error:%s", text); break;
    case MODULE_LOG_WARNING: Log(LogLevel::Debug, "image warn:%s", text); break;
    default: Log(LogLevel::Verbose, "image info:%s", text); break;
    }
    return 0;
}
