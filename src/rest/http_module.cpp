#include "rest/http_module.h"

#include <corvantis/http_module.h>

#include <mutex>

#include "addons/addon_base.h"
#include "dispatch/work_group.h"
#include "foundation/immortal.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "rest/access.h"
#include "rest/http_module_services.h"
#include "service/environment.h"

namespace {

constexpr char kModuleFile[] = "http_modules\\request_handlerx64.dll";

struct HttpModuleEntries {
    decltype(&http_module_supported) supported = nullptr;
    decltype(&http_module_process) process = nullptr;
    decltype(&http_module_cancelAll) cancelAll = nullptr;
    decltype(&http_module_destroy) destroy = nullptr;
};

// It is never unloaded, so its entries may be called without the lock.
class HttpModule {
public:
    HttpModuleEntries Load() {
        const std::scoped_lock lock(m_lock);
        if (m_module) return m_entries;

        // The plug-in's OpenMP threads are not to spin while they wait.
        ::SetEnvironmentVariableW(L"OMP_WAIT_POLICY", L"passive");
        m_module = LoadModuleFile(GetModuleFolder() + kModuleFile);
        if (!m_module) return {};
        Resolve(m_entries.supported, "http_module_supported");
        Resolve(m_entries.process, "http_module_process");
        Resolve(m_entries.cancelAll, "http_module_cancelAll");
        Resolve(m_entries.destroy, "http_module_destroy");
        return m_entries;
    }

    HttpModuleEntries IfLoaded() const {
        const std::scoped_lock lock(m_lock);
        return m_entries;
    }

private:
    template <class Entry>
    void Resolve(Entry& entry, const char* name) const {
        entry = GetModuleEntry<Entry>(m_module.get(), name);
    }

    mutable std::mutex m_lock;
    UniqueModule m_module;
    HttpModuleEntries m_entries;
};

Immortal<HttpModule> g_module;

WorkGroup& ExternalRequestTasks() {
    static Immortal<WorkGroup> tasks;
    return *tasks;
}

void RunExternalRequest(RestRequest& request, const STokenClaims& claims) {
    const std::string folder = GetModuleFolder();
    const std::string method(GetHttpMethodName(request.method));
    const std::string& body = request.Body().GetField(0).content;
    const std::string fields = SerializeJson(request.fields);
    const std::string password = request.Header(kDocumentPasswordHeader);
    const HttpModuleRequest description{.libraryFolder = folder.c_str(),
                                        .url = request.url.c_str(),
                                        .method = method.c_str(),
                                        .body = body.c_str(),
                                        .bodySize = static_cast<uint32_t>(body.size()),
                                        .isBinary = request.Body().HasBinaryPart(),
                                        .fieldsJson = fields.c_str(),
                                        .documentPassword = password.c_str(),
                                        .reserved = nullptr};

    ExternalRequest context{request, claims};
    g_module->IfLoaded().process(&description, &GetHttpModuleCallbacks(), &context);
    LogDebug("external request task completed %s.", std::string(request.Path()).c_str());
}

void CallEntry(void (*entry)(), const char* logName) {
    try {
        if (entry) entry();
    } catch (const std::exception& failure) {
        LogDebug("%s unhandled exception: %s", logName, failure.what());
    }
}

}  // namespace

bool HttpModuleSupports(const std::string& url) {
    const auto supported = g_module->Load().supported;
    return supported && supported(url.c_str()) != 0;
}

void StartExternalRequest(RestRequestPtr request) {
    const STokenClaims claims = ResolveRequestClaims(*request).value_or(STokenClaims());
    const std::optional<RestReply> refusal =
        g_module->Load().process ? CheckRestAccess(claims)
                                 : ErrorReply(HttpStatus::NotFound, ErrorCode::MethodNotFound, kNoSuchEndpoint);
    if (refusal) {
        request->Answer(*refusal);
        return;
    }

    const std::string path(request->Path());
    try {
        ExternalRequestTasks().Run([request, claims] { RunExternalRequest(*request, claims); });
        LogDebug("create external request task succeed %s.", path.c_str());
    } catch (const std::exception&) {
        LogDebug("create external request task failed %s.", path.c_str());
        request->Answer(ErrorReply(HttpStatus::BadRequest, MakeSystemErrorCode(::GetLastError())));
    }
}

void CancelAllHttpModuleRequests() {
    CallEntry(g_module->Load().cancelAll, "cancel");
}

void DestroyHttpModule() {
    CallEntry(g_module->IfLoaded().destroy, "destroy");
    LogDebug("waiting all external request tasks....");
    ExternalRequestTasks().Wait();
    LogDebug("waiting all external request tasks done");
}
