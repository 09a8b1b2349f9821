#include "imageio/file_dialogs.h"

#include <commdlg.h>
#include <objbase.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>

#include "foundation/files.h"
#include "foundation/handles.h"
#include "foundation/paths.h"
#include "foundation/scope_exit.h"
#include "foundation/text_encoding.h"

namespace {

// Flags that would make the save dialog call, or look for, something that we do not give it.
constexpr uint32_t kUnsupportedSaveFlags =
    OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE | OFN_ALLOWMULTISELECT;

// Nothing for a folder, or an item outside the file system.
std::optional<std::string> ShellItemToFilePath(IShellItem& item) {
    UniqueResource<wchar_t*, ::CoTaskMemFree> path;
    if (FAILED(item.GetDisplayName(SIGDN_FILESYSPATH, path.put()))) return std::nullopt;
    if (::GetFileAttributesW(path.get()) == FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    return WStringToUtf8(path.get());
}

std::vector<std::string> FilePathsOf(IShellItemArray& items) {
    std::vector<std::string> paths;
    DWORD count = 0;
    if (FAILED(items.GetCount(&count))) return paths;
    for (DWORD i = 0; i < count; ++i) {
        ComPtr<IShellItem> item;
        if (FAILED(items.GetItemAt(i, item.put()))) continue;
        if (auto path = ShellItemToFilePath(*item.get())) paths.push_back(std::move(*path));
    }
    return paths;
}

// Follows the selection as it changes.
class CDialogEventHandler final : public IFileDialogEvents {
public:
    static ComPtr<CDialogEventHandler> Create() { return ComPtr<CDialogEventHandler>(new CDialogEventHandler); }

    CSelectedFileUtil& Selection() { return m_selection; }

    STDMETHODIMP QueryInterface(REFIID id, void** object) override {
        const bool known = id == __uuidof(IUnknown) || id == __uuidof(IFileDialogEvents);
        *object = known ? this : nullptr;
        if (known) AddRef();
        return known ? S_OK : E_NOINTERFACE;
    }

    STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }

    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

    STDMETHODIMP OnSelectionChange(IFileDialog* dialog) override {
        ComPtr<IFileOpenDialog> openDialog;
        ComPtr<IShellItemArray> items;
        if (SUCCEEDED(dialog->QueryInterface(IID_PPV_ARGS(openDialog.put()))) &&
            SUCCEEDED(openDialog->GetSelectedItems(items.put()))) {
            m_selection.MergeSelection(FilePathsOf(*items.get()));
        }
        return S_OK;
    }

    STDMETHODIMP OnFileOk(IFileDialog*) override { return S_OK; }
    STDMETHODIMP OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    STDMETHODIMP OnFolderChange(IFileDialog*) override { return S_OK; }
    STDMETHODIMP OnTypeChange(IFileDialog*) override { return S_OK; }
    STDMETHODIMP OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override { return S_OK; }
    STDMETHODIMP OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override { return S_OK; }

private:
    CDialogEventHandler() = default;
    ~CDialogEventHandler() = default;

    CSelectedFileUtil m_selection;
    std::atomic<ULONG> m_references = 1;
};

bool SetInitialFolder(IFileOpenDialog& dialog, const std::string& initialPath) {
    if (initialPath.empty()) return true;
    const std::string path = WithBackslashes(initialPath);
    const std::wstring folder = ToWidePath(IsExistingFile(path) ? GetCanonicalPath(path + "\\..") : path);

    ComPtr<IShellItem> item;
    if (FAILED(::SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_PPV_ARGS(item.put())))) return false;
    dialog.SetDefaultFolder(item.get());
    dialog.SetFolder(item.get());
    return true;
}

// Names and patterns in turn.
std::vector<std::wstring> FilterTexts(std::span<const FileFilter> filters) {
    std::vector<std::wstring> texts;
    for (const auto& [name, pattern] : filters) {
        texts.push_back(Utf8ToWString(name));
        texts.push_back(Utf8ToWString(pattern));
    }
    return texts;
}

void SetFileTypes(IFileOpenDialog& dialog, const std::vector<std::wstring>& texts, uint32_t index) {
    if (texts.empty()) return;
    std::vector<COMDLG_FILTERSPEC> types;
    for (size_t i = 0; i < texts.size(); i += 2) {
        types.push_back({texts[i].c_str(), texts[i + 1].c_str()});
    }
    dialog.SetFileTypes(static_cast<UINT>(types.size()), types.data());
    dialog.SetFileTypeIndex(index >= 1 && index <= types.size() ? index : 1);
}

FILEOPENDIALOGOPTIONS OpenFlags(const OpenDialogOptions& options) {
    if (options.options != 0) return options.options;
    constexpr FILEOPENDIALOGOPTIONS kUsual = FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST;
    return options.multiSelect ? kUsual | FOS_ALLOWMULTISELECT : kUsual;
}

DWORD SaveFlags(const SaveDialogOptions& options) {
    if (options.flags != 0) return options.flags & ~kUnsupportedSaveFlags;
    return OFN_ENABLESIZING | OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
           (options.overwritePrompt ? OFN_OVERWRITEPROMPT : 0);
}

const wchar_t* NullIfEmpty(const std::wstring& text) {
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace

void CSelectedFileUtil::MergeSelection(std::span<const std::string> selected) {
    std::erase_if(m_paths,
                  [selected](const std::string& path) { return std::ranges::find(selected, path) == selected.end(); });
    for (const std::string& path : selected) {
        if (std::ranges::find(m_paths, path) == m_paths.end()) m_paths.push_back(path);
    }
}

std::optional<std::vector<std::string>> ShowOpenFileDialog(const OpenDialogOptions& options) {
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) return std::nullopt;
    const ScopeExit leaveApartment([] { ::CoUninitialize(); });

    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(
            ::CoCreateInstance(__uuidof(FileOpenDialog), nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.put())))) {
        return std::nullopt;
    }
    if (!SetInitialFolder(*dialog.get(), options.initialPath)) return std::nullopt;
    const std::vector<std::wstring> filterTexts = FilterTexts(options.filters);
    SetFileTypes(*dialog.get(), filterTexts, options.filterIndex);
    dialog->SetOptions(OpenFlags(options));

    const auto handler = CDialogEventHandler::Create();
    DWORD cookie = 0;
    const bool advised = options.sortBySelectionOrder && SUCCEEDED(dialog->Advise(handler.get(), &cookie));
    const HRESULT shown = dialog->Show(options.owner);
    if (advised) dialog->Unadvise(cookie);

    // The results decide which files were chosen, since a name can be typed too. The events only give their order.
    ComPtr<IShellItemArray> results;
    if (FAILED(shown) || FAILED(dialog->GetResults(results.put()))) return std::nullopt;
    handler->Selection().MergeSelection(FilePathsOf(*results.get()));
    return handler->Selection().Paths();
}

std::optional<std::string> ShowSaveFileDialog(const SaveDialogOptions& options) {
    std::wstring filter;
    for (const std::wstring& text : FilterTexts(options.filters)) {
        filter += text + L'\0';
    }
    const std::wstring extension = Utf8ToWString(options.defaultExtension);
    const std::wstring folder = Utf8ToWString(options.initialFolder);
    wchar_t path[MAX_PATH] = {};
    Utf8ToWString(options.fileName).copy(path, std::size(path) - 1);

    OPENFILENAMEW dialog{
        .lStructSize = sizeof dialog,
        .hwndOwner = options.owner,
        .lpstrFilter = NullIfEmpty(filter),
        .nFilterIndex = options.filterIndex <= options.filters.size() ? options.filterIndex : 0,
        .lpstrFile = path,
        .nMaxFile = static_cast<DWORD>(std::size(path)),
        .lpstrInitialDir = NullIfEmpty(folder),
        // Otherwise the folder that the user ends in would become the process's current one.
        .Flags = SaveFlags(options) | OFN_NOCHANGEDIR,
        .lpstrDefExt = NullIfEmpty(extension),
    };
    if (!::GetSaveFileNameW(&dialog)) return std::nullopt;
    return WStringToUtf8(path);
}
