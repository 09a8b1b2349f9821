// The base of the add-on fronts: which module a front stands for, where its file lies, and the front's last error text.
// A front belongs to one thread at a time. Paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "addons/module_shelf.h"
#include "foundation/handles.h"

enum class AddOnType : uint32_t {
    Barcode = 0,
    Ocr = 1,
    Codec = 2,
    Pdf = 3,
    Webcam = 4,
    OcrPro = 5,
    ImageProcess = 6,
    None = 7,
};

// The add-on that a page means by a name: the first known word found anywhere in it, in any letter case.
AddOnType GetAddOnKindOfName(std::string_view name);

// The bare file name of a type's module; empty for None.
std::string_view AddOnDllName(AddOnType type);

// The folder in which modules are looked for. Ends with a backslash.
std::string LibraryFolder();

// The one rule for module names that come from a page. The name, taken relative to the library's folder, counts only
// if it leads to an existing .dll file that really (after "..", short names and links) lies inside that folder and
// outside the work folders that others can write to. Answers the file's path, or nothing for a name that does not
// count.
std::string ResolveCustomModule(std::string_view customName);

// Loads a module so that it finds its own dependencies beside it. Null on failure, with the system's last error set.
UniqueModule LoadModuleFile(const std::string& path);

struct LoadedAddOn {
    ModuleUse handle;  // a use for as long as a copy of it lives
    std::string path;  // the file that was loaded or tried
};

class CAddOnBase {
public:
    explicit CAddOnBase(AddOnType type);
    virtual ~CAddOnBase() = default;

    HWND GetMainWindow() const { return m_mainWindow; }
    void SetMainWindow(HWND window) { m_mainWindow = window; }

    // The module file that the add-on would load. It starts as the type's file in the library's folder.
    const std::string& GetFullPath() const { return m_fullPath; }

    // Points the add-on at `folder` (empty: the library's own). A custom name is used only if it counts by
    // ResolveCustomModule; otherwise the type's file in that folder is.
    void SetDllFolder(std::string_view folder, std::string_view customName = {});

    // Loads the custom module if its name counts, else the type's own, or takes it from the shelf. On failure the
    // handle is null and the system's last error says why; the error text is the front's to set.
    LoadedAddOn LoadAddOnModule(std::string_view customName = {});

    // Empty when there is none.
    const std::string& GetErrorString() const { return m_errorText; }

protected:
    CAddOnBase(const CAddOnBase&) = default;
    CAddOnBase& operator=(const CAddOnBase&) = default;

    void SetErrorString(std::string text) { m_errorText = std::move(text); }

private:
    AddOnType m_type;
    HWND m_mainWindow = nullptr;
    std::string m_fullPath;
    std::string m_errorText;
};

// Asks the OpenMP run time of modules that are loaded from now on not to spin while it waits for work.
void LetIdleThreadsSleep();

// Logs, when tracing, that a module lacks an entry, with the system's last error.
void LogMissingEntry();

// A ModuleAllocator (<corvantis/module.h>) of fixed global-memory blocks: adopt what it gave with GlobalBlock::Adopt.
int32_t AllocateForModule(void** block, uint64_t size);
