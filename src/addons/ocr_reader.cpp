#include "addons/ocr_reader.h"

#include <corvantis/ocr.h>

#include "addons/module_answer.h"
#include "foundation/files.h"
#include "foundation/json_members.h"
#include "foundation/paths.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"
#include "foundation/system_utils.h"

using namespace std::literals;

namespace {

constexpr char kNothingFound[] = "Nothing found";
constexpr char kAccess[] = "Corvantis";  // tells the module who calls; it is no secret

constexpr std::pair<const char*, std::string SOcrProgress::*> kProgressMembers[] = {
    {"FileIndex", &SOcrProgress::fileIndex},
    {"FileCount", &SOcrProgress::fileCount},
    {"PageIndexInCurrentFile", &SOcrProgress::pageIndexInCurrentFile},
    {"PageCountInCurrentFile", &SOcrProgress::pageCountInCurrentFile},
};

std::string LoadFailureText(const std::string& path) {
    return FormatString("Failed to load %s.", path.c_str());
}

std::string MissingEntryText(const char* name) {
    return FormatString("Failed to GetProcAddress %s", name);
}

}  // namespace

std::string COCRReader::GetDataFolder() {
    return LibraryFolder() + "VelmaricOCR\\";
}

std::string COCRReader::GetLanguageDataPath() const {
    if (m_language.find_first_of("\\/:\0"sv) != std::string::npos || ContainsText(m_language, "..")) return {};
    return GetDataFolder() + '\\' + m_language + ".traineddata";
}

std::optional<SOcrResult> COCRReader::RecognizeFile(std::string_view fileList, const SOcrOptions& options) {
    const std::vector<std::string> files = SplitString(fileList, '|');
    std::vector<const char*> paths;
    for (const std::string& file : files) {
        paths.push_back(file.c_str());
    }
    return Recognize<decltype(&OCRFile4)>("OCRFile4", options, static_cast<uint32_t>(paths.size()), paths.data());
}

std::optional<SOcrResult> COCRReader::RecognizeMemory(ByteView file, const SOcrOptions& options) {
    const uint64_t size = file.size();
    return Recognize<decltype(&OCRMemory4)>("OCRMemory4", options, 1u, file.data(), &size);
}

template <class Entry, class... Input>
std::optional<SOcrResult> COCRReader::Recognize(const char* entryName, const SOcrOptions& options, Input... input) {
    const auto fail = [this](std::string text) {
        SetErrorString(std::move(text));
        return std::nullopt;
    };
    if (const std::string data = GetLanguageDataPath(); !IsExistingFile(data)) {
        return fail(FormatString("Cannot find current language data %s", (data.empty() ? m_language : data).c_str()));
    }
    const LoadedAddOn module = LoadAddOnModule(m_customDllPath);
    if (!module.handle) return fail(LoadFailureText(module.path));
    const auto entry = GetModuleEntry<Entry>(module.handle, entryName);
    if (!entry) return fail(MissingEntryText(entryName));

    uint64_t documentSize = 0;
    void* treeBlock = nullptr;
    uint32_t treeSize = 0;
    GlobalBlock document = GlobalBlock::Adopt(entry(input..., &documentSize, &treeBlock, &treeSize, kAccess, options.c,
                                                    GetDataFolder().c_str(), m_language.c_str(), options.b,
                                                    options.text.c_str(), options.a, options.d, 1.0, 0, 0));
    const GlobalBlock tree = GlobalBlock::Adopt(treeBlock);
    if (!document) return fail(kNothingFound);

    if (documentSize < document.size()) document.Resize(documentSize);
    return SOcrResult{ReadModuleAnswer<OcrPageSet>(tree, treeSize), std::move(document)};
}

struct CPOCRReader::Job {
    CPOCRReader& reader;
    const std::string& key;

    static int32_t OnProgress(const char* text, void* context) noexcept {
        constexpr int32_t kGoOn = 1;
        try {
            if (text) static_cast<Job*>(context)->Record(ParseJsonObject(text));
        } catch (const std::exception&) {
            // Only the report is lost.
        }
        return kGoOn;
    }

    void Record(const Json::Value& report) const {
        const std::lock_guard lock(reader.m_progressLock);
        for (const auto& [name, member] : kProgressMembers) {
            if (report.isMember(name)) reader.m_progress[key].*member = report[name].asString();
        }
    }
};

std::optional<std::string> CPOCRReader::Recognize(const std::string& request, const std::string& jobKey) {
    const ModuleUse module = LoadModule();
    if (!module) return std::nullopt;
    const auto entry = GetModuleEntry<decltype(&::Recognize)>(module, "Recognize");
    if (!entry) {
        SetErrorString(MissingEntryText("Recognize"));
        return std::nullopt;
    }

    {
        const std::lock_guard lock(m_progressLock);
        m_progress[jobKey] = {};
    }
    Job job{*this, jobKey};
    if (const char* answer = entry(request.c_str(), Job::OnProgress, &job)) return answer;
    SetErrorString(kNothingFound);
    return std::nullopt;
}

std::optional<SOcrProgress> CPOCRReader::GetProgress(const std::string& jobKey) const {
    const std::lock_guard lock(m_progressLock);
    const auto found = m_progress.find(jobKey);
    return found == m_progress.end() ? std::nullopt : std::optional(found->second);
}

// The libraries that the module depends on may lie among its resources.
ModuleUse CPOCRReader::LoadModule() {
    const std::string resources = LibraryFolder() + "OCRProResource";
    const std::string kernel = JoinPath(resources, "kernelapi.dll");
    SetDllSearchFolder(kernel);
    const ScopeExit restore([] { SetDllSearchFolder({}); });

    const LoadedAddOn module = LoadAddOnModule(m_customDllPath);
    if (!module.handle) {
        SetErrorString(IsExistingFile(kernel) ? LoadFailureText(module.path)
                                              : FormatString("Failed to load OCR resource %s.", resources.c_str()));
    }
    return module.handle;
}
