// COCRReader and CPOCRReader: the fronts of the OCR and OCR Pro modules (<corvantis/ocr.h>). Make one on the stack for
// a recognition. One that fails gives nothing, and GetErrorString() says why.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "addons/addon_base.h"
#include "addons/recognition_results.h"

// What they mean is the module's business. Ours takes B as the layout and C as the format of the document.
struct SOcrOptions {
    std::string text;
    uint32_t a = 1;
    uint32_t b = 3;
    uint32_t c = 2;
    uint32_t d = 0;
};

class COCRReader : public CAddOnBase {
public:
    static constexpr std::string_view kDefaultLanguage = "eng";

    COCRReader() : CAddOnBase(AddOnType::Ocr) {}

    // A module file to use in place of the default one; empty for none.
    void SetCustomDllPath(std::string_view path) { m_customDllPath = path; }
    void SetLanguage(std::string_view language) { m_language = language.substr(0, MAX_PATH - 1); }

    // Ends with a backslash.
    static std::string GetDataFolder();
    // Empty for a language whose name would lead out of the data folder.
    std::string GetLanguageDataPath() const;

    // The paths are joined by "|", and each gives a page set.
    std::optional<SOcrResult> RecognizeFile(std::string_view fileList, const SOcrOptions& options);
    std::optional<SOcrResult> RecognizeMemory(ByteView file, const SOcrOptions& options);

private:
    template <class Entry, class... Input>
    std::optional<SOcrResult> Recognize(const char* entryName, const SOcrOptions& options, Input... input);

    std::string m_language{kDefaultLanguage};
    std::string m_customDllPath;
};

// As the module last told it.
struct SOcrProgress {
    std::string fileIndex;
    std::string fileCount;
    std::string pageIndexInCurrentFile;
    std::string pageCountInCurrentFile;
};

class CPOCRReader : public CAddOnBase {
public:
    CPOCRReader() : CAddOnBase(AddOnType::OcrPro) {}

    // A module file to use in place of the default one; empty for none.
    void SetCustomDllPath(std::string_view path) { m_customDllPath = path; }

    // The module's answer to its request.
    std::optional<std::string> Recognize(const std::string& request, const std::string& jobKey);

    // Any thread may ask, also during the job.
    std::optional<SOcrProgress> GetProgress(const std::string& jobKey) const;

private:
    struct Job;

    ModuleUse LoadModule();

    std::string m_customDllPath;
    mutable std::mutex m_progressLock;
    std::map<std::string, SOcrProgress> m_progress;
};
