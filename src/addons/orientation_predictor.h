// COrientationPredictor: the front of the predictor module (<corvantis/ocr.h>), which it keeps loaded while it lives.
// Only one may live at a time. The module is loaded unchecked: see ocr_integrity.h.
//
// Every answer is JSON. Without a usable module it is {"code", "message"}; the load is not tried again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/bytes.h"

inline constexpr std::string_view kPredictorModuleName = "predictor_11.0.0.1028.dll";

// The folder of the predictor and its data. Ends with a backslash.
std::string GetPredictorFolder();

class COrientationPredictor {
public:
    // The module calls `onReady`, which may be null, once it can work.
    COrientationPredictor(std::string configuration, void (*onReady)());
    ~COrientationPredictor();

    std::string DetectPageOrientation(ByteView dib, const std::string& options) const;
    std::string OnnxPredict(ByteView dib, const std::string& options) const;
    std::string GetOnnxEnv() const;

private:
    struct Module;

    void SetLoadFailure(int32_t error, const std::string& text);
    template <class Call>
    std::string Ask(Call call) const;

    // The module may keep the addresses of these two.
    const std::string m_folder;
    const std::string m_configuration;
    std::unique_ptr<Module> m_module;
    std::string m_errorAnswer;
};
