#include "addons/orientation_predictor.h"

#include <corvantis/ocr.h>
#include <json/value.h>

#include "addons/addon_base.h"
#include "addons/module_entry.h"
#include "foundation/error_text.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "service/settings.h"

static_assert(sizeof(PredictorSetup) == 5 * sizeof(void*), "shared with the module, five pointers");

struct COrientationPredictor::Module {
    UniqueModule owner;
    HMODULE module = owner.get();
    MODULE_ENTRY(Init);
    MODULE_ENTRY(Destroy);
    MODULE_ENTRY(GetOnnxEnv);
    MODULE_ENTRY(DetectPageOrientation);
    MODULE_ENTRY(OnnxPredict);

    bool IsComplete() const { return Init && Destroy && GetOnnxEnv && DetectPageOrientation && OnnxPredict; }
};

namespace {

constexpr int32_t kErrorCodeBase = -1000;

void Deliver(const char* answer, PredictorSink* sink) noexcept {
    if (!answer || !sink || !sink->receiver) return;
    try {
        *static_cast<std::string*>(sink->receiver) = answer;
    } catch (const std::bad_alloc&) {
        // The answer stays empty.
    }
}

}  // namespace

std::string GetPredictorFolder() {
    std::string folder(TrimBlanks(GetOcrPath()));
    if (!folder.ends_with('\\')) folder += '\\';
    return folder;
}

COrientationPredictor::COrientationPredictor(std::string configuration, void (*onReady)())
    : m_folder(GetPredictorFolder()), m_configuration(std::move(configuration)) {
    LetIdleThreadsSleep();
    const std::string path = m_folder + std::string(kPredictorModuleName);
    UniqueModule handle = LoadModuleFile(path);
    if (!handle) {
        const auto error = static_cast<int32_t>(::GetLastError());
        LogDebug("Load module %s Failed, the last error is %d", path.c_str(), error);
        SetLoadFailure(error, FormatSystemError(error));
        return;
    }

    auto module = std::make_unique<Module>(std::move(handle));
    if (!module->IsComplete()) {
        LogDebug("Illegal OCR module, missing some functions");
        SetLoadFailure(ToInt(ErrorCode::OcrFailed), "Illegal OCR module");
        return;
    }
    const PredictorSetup setup{m_folder.c_str(), m_configuration.c_str(), LogDebug, Deliver, onReady};
    module->Init(&setup);
    m_module = std::move(module);
}

COrientationPredictor::~COrientationPredictor() {
    if (!m_module) return;
    LogDebug("destroy ocr module begin");
    m_module->Destroy();
    m_module.reset();
    LogDebug("destroy ocr module end");
}

void COrientationPredictor::SetLoadFailure(int32_t error, const std::string& text) {
    Json::Value answer;
    answer["code"] = kErrorCodeBase - error;
    answer["message"] = text;
    m_errorAnswer = SerializeJson(answer);
}

template <class Call>
std::string COrientationPredictor::Ask(Call call) const {
    if (!m_module) return m_errorAnswer;
    std::string answer;
    PredictorSink sink{.receiver = &answer};
    call(&sink);
    return answer;
}

std::string COrientationPredictor::DetectPageOrientation(ByteView dib, const std::string& options) const {
    return Ask([&](PredictorSink* sink) {
        m_module->DetectPageOrientation(dib.data(), static_cast<uint32_t>(dib.size()), options.c_str(), sink, 0);
    });
}

std::string COrientationPredictor::OnnxPredict(ByteView dib, const std::string& options) const {
    return Ask([&](PredictorSink* sink) {
        m_module->OnnxPredict(dib.data(), static_cast<uint32_t>(dib.size()), options.c_str(), sink, 0);
    });
}

std::string COrientationPredictor::GetOnnxEnv() const {
    return Ask([&](PredictorSink* sink) { m_module->GetOnnxEnv(sink); });
}
