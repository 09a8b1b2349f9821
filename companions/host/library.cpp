/*
 * Loads the library, looks up the exports that the host calls, and passes requests on to them. The
 * constructor resolves the entries and both path prefixes before it starts the library, so the
 * other methods need no null checks. Messages go through Distribute, along with the callbacks by
 * which the library answers and asks for host services.
 */
#include "host/library.h"

#include <stdexcept>

#include "foundation/handles.h"
#include "foundation/paths.h"
#include "host/services.h"

namespace {

constexpr const char* kLibraryFile = "CorvantisCtrlx64.dll";
constexpr const char* kFileWorkerFile = "corvantis-worker.exe";
constexpr uint32_t kBrowserType = 1;  // the library only tells 0, an unsupported client, from the rest

template <class Function>
Function Export(HMODULE module, const char* name) {
    const auto function = GetModuleEntry<Function>(module, name);
    if (!function) throw std::runtime_error(FormatString("%s does not export %s", kLibraryFile, name));
    return function;
}

std::string ExportedText(HMODULE module, const char* name) {
    // Called twice: with null for the size of the text, then to fill the buffer. Returning c_str()
    // cuts the string at its first null, so that no terminator ends up inside the path prefixes.
    const auto get = Export<decltype(&::GetAlias)>(module, name);
    std::string buffer(get(nullptr), '\0');
    get(buffer.data());
    return buffer.c_str();
}

}  // namespace

CLibrary::CLibrary(std::string_view folder) {
    // Never unloaded: the library's static objects end with the process, after its threads.
    const HMODULE module = ::LoadLibraryW(ToWidePath(JoinPath(folder, kLibraryFile)).c_str());
    if (!module) throw std::runtime_error(FormatString("cannot load %s (error %lu)", kLibraryFile, ::GetLastError()));

    m_distribute = Export<decltype(m_distribute)>(module, "DistributeCommandEx");
    m_closeWebSocket = Export<decltype(m_closeWebSocket)>(module, "CloseWebSocket");
    m_doAction = Export<decltype(m_doAction)>(module, "DoAction");
    m_getImage = Export<decltype(m_getImage)>(module, "GetImage");
    m_aliasPrefix = "/" + ExportedText(module, "GetAlias");
    m_modulePrefix = "/" + ExportedText(module, "GetVersionDesc") + "/";

    // Comes last, since a constructor that throws runs no destructor: HostActionDestroy goes only
    // to a library that has started.
    if (!m_doAction(HostActionStart, JoinPath(folder, kFileWorkerFile).c_str(), "", 0)) {
        throw std::runtime_error(FormatString("%s did not start", kLibraryFile));
    }
}

CLibrary::~CLibrary() {
    m_doAction(HostActionDestroy, nullptr, nullptr, 0);
}

void CLibrary::Distribute(const SMessage& message) const {
    // The id and context come back to COutbox::Send, which finds the outbox by the id. Empty data
    // goes as null with size 0.
    m_distribute(message.outbox.Id(), message.outbox.Context(), !message.httpContent, message.text.c_str(),
                 message.httpContent, message.data.empty() ? nullptr : message.data.data(),
                 static_cast<uint32_t>(message.data.size()), kBrowserType, COutbox::Send, message.socket,
                 message.origin.c_str(), CHostServices::Fetch, CHostServices::MapUpload, CHostServices::CallModule,
                 CHostServices::AskModule);
}

bool CLibrary::GetImage(const char* url, HostImageRecord& record, uint32_t type) const {
    return m_getImage(url, &record, &type) == 1;
}

bool CLibrary::IsModulePath(std::string_view path) const {
    // With alias A and name M, paths under /M/ and /A/M/ match, in upper or lower case; /M alone
    // does not, as the prefix ends in a slash.
    return StartsWith(path, m_modulePrefix, Case::Insensitive) ||
           StartsWith(path, m_aliasPrefix + m_modulePrefix, Case::Insensitive);
}

void CLibrary::Stop() const {
    m_doAction(HostActionCollectMemory, nullptr, nullptr, 0);
    m_doAction(HostActionStop, nullptr, nullptr, 0);
}
