#include "addons/addon_base.h"

#include <corvantis/module.h>

#include <algorithm>

#include "foundation/atomic_file.h"
#include "foundation/error_code.h"
#include "foundation/files.h"
#include "foundation/global_block.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "service/environment.h"

namespace {

// By AddOnType.
constexpr std::string_view kAddOnDllNameTable[] = {
    "HalvorineBarcodeReaderx64.dll",
    "VelmaricOCRx64.dll",
    "QVCodecx64.dll",
    "QVCodecx64.dll",
    "VelmaricWebcamx64_19.4.0.0410.dll",
    "VelmaricOCRProx64_1.2.0.0806.dll",
    "ImageProcessx64.dll",
};

// "proocr" stands before "ocr", which it contains.
constexpr std::pair<std::string_view, AddOnType> kAddOnWords[] = {
    {"pdf", AddOnType::Pdf}, {"barcode", AddOnType::Barcode}, {"proocr", AddOnType::OcrPro},
    {"ocr", AddOnType::Ocr}, {"image", AddOnType::Codec},     {"webcam", AddOnType::Webcam},
};

// The folders beside the library that receive what pages send, or that every user of the machine may write to.
constexpr std::string_view kWorkFolders[] = {"cache", "dump", "log", "proxy", "storage", "temp", "upload"};

std::string DefaultModulePath(std::string_view folder, AddOnType type) {
    const std::string name = (type == AddOnType::ImageProcess ? "x64\\" : "") + std::string(AddOnDllName(type));
    return folder.empty() ? name : JoinPath(TrimTrailingSeparators(folder), name);
}

}  // namespace

AddOnType GetAddOnKindOfName(std::string_view name) {
    for (const auto& [word, type] : kAddOnWords) {
        if (ContainsText(name, word, Case::Insensitive)) return type;
    }
    return AddOnType::None;
}

std::string_view AddOnDllName(AddOnType type) {
    return ToInt(type) < std::size(kAddOnDllNameTable) ? kAddOnDllNameTable[ToInt(type)] : std::string_view();
}

std::string LibraryFolder() {
    std::string home = GetModuleFolder();
    return home.empty() ? GetThisModuleFolder() : home;
}

std::string ResolveCustomModule(std::string_view customName) {
    const std::string folder = LibraryFolder();
    // After a colon comes a stream, which anyone can add to a file that they may write, such as the port lock.
    if (folder.empty() || customName.empty() || ContainsText(customName, ":")) return {};

    const std::string path = GetCanonicalPath(JoinPath(folder, customName));
    if (!EndsWith(path, ".dll", Case::Insensitive) || !IsInsideFolder(path, folder) || !IsExistingFile(path)) return {};
    const auto holdsPath = [&](std::string_view name) { return IsInsideFolder(path, JoinPath(folder, name)); };
    return std::ranges::any_of(kWorkFolders, holdsPath) ? std::string() : path;
}

UniqueModule LoadModuleFile(const std::string& path) {
    std::wstring widePath = ToWidePath(path);
    std::ranges::replace(widePath, L'/', L'\\');
    // Unlike a search folder set for the process, this flag concerns no other thread.
    UniqueModule module(::LoadLibraryExW(widePath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module) {
        LogTrace("Load Dll Failed, the last error is %d\r\n", static_cast<int>(::GetLastError()));
        return module;
    }
    // A module makes its temporary files with its own copy of the foundation, which knows no watcher of its own.
    using Watch = decltype(&::ModuleWatchTemporaryFolders);
    if (const auto watch = GetModuleEntry<Watch>(module.get(), "ModuleWatchTemporaryFolders")) {
        watch([](const char* folder) {
            try {
                AnnounceTemporaryFolder(folder);
            } catch (const std::exception& error) {
                LogDebug("A module's folder of temporary files %s was not announced: %s", folder, error.what());
            }
        });
    }
    return module;
}

CAddOnBase::CAddOnBase(AddOnType type) : m_type(type) {
    const std::string folder = LibraryFolder();
    if (folder.empty()) SetErrorString("Dll path is invalid");
    m_fullPath = DefaultModulePath(folder, type);
}

void CAddOnBase::SetDllFolder(std::string_view folder, std::string_view customName) {
    m_fullPath = ResolveCustomModule(customName);
    if (m_fullPath.empty()) m_fullPath = DefaultModulePath(folder.empty() ? LibraryFolder() : folder, m_type);
}

LoadedAddOn CAddOnBase::LoadAddOnModule(std::string_view customName) {
    std::string path = DefaultModulePath(LibraryFolder(), m_type);
    if (!customName.empty()) {
        SetDllFolder({}, customName);
        path = m_fullPath;
    } else if (path != m_fullPath && !IsExistingFile(path)) {
        path = m_fullPath;
    }
    return {UseModule(path), std::move(path)};
}

void LetIdleThreadsSleep() {
    ::SetEnvironmentVariableW(L"OMP_WAIT_POLICY", L"passive");
}

void LogMissingEntry() {
    LogTrace("Load Dll Fun Failed, the last error is %d\r\n", static_cast<int>(::GetLastError()));
}

int32_t AllocateForModule(void** block, uint64_t size) {
    if (!block) return 0;
    *block = GlobalBlock::Allocate(size).release();
    return *block ? 0 : -1;
}
