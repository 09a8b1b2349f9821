// The virtual scanner, in a folder of its own, as the only source that this process and those it starts can see:
//
//     VirtualScanner scanner(R"({"sheets": 2, "fault": {"page": 2, "kind": "jam"}})");
//
// The suite must run twain_manager and virtual_scanner. docs/virtual-scanner.md describes the script. The folder is
// laid out as a home, with the source of each bitness that lies beside the suite, so that workers of either can scan.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/files.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "support/temp_folder.h"
#include "support/test_dib.h"

class VirtualScanner {
public:
    static constexpr std::string_view kName = "Virtual Scanner";

    explicit VirtualScanner(std::string_view script = "{}") {
        AddSource(kName);
        SetScript(script);
        ::SetEnvironmentVariableW(kFolderVariable, ToWidePath(m_folder.Path()).c_str());
    }

    ~VirtualScanner() { ::SetEnvironmentVariableW(kFolderVariable, nullptr); }

    // Counts from the next opening of the source.
    void SetScript(std::string_view script) const { m_folder.Write("virtual-scanner.json", script); }

    // Counts from the next opening of the manager.
    void AddSource(std::string_view name) const {
        for (const char* file : {"Virtual Scanner.ds", "twain_32\\Virtual Scanner.ds"}) {
            if (!IsBesideTheSuite(file)) continue;
            m_folder.Write(JoinPath(GetParentFolder(file), std::string(name) + ".ds"),
                           ReadTestFile(GetThisModuleFolder() + file));
        }
    }

    // Lets a page go on that the fault "hold" is holding.
    void Release() const { m_folder.Write("virtual-scanner.release", ""); }

    // The calls so far, when the script asks for a trace. The scanner can go on writing meanwhile.
    std::vector<std::string> Trace() const {
        const UniqueHandle log = CreateFileUtf8(m_folder / "virtual-scanner.log", GENERIC_READ,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
        std::string text(log ? ::GetFileSize(log.get(), nullptr) : 0, '\0');
        DWORD count = 0;
        if (log) ::ReadFile(log.get(), text.data(), static_cast<DWORD>(text.size()), &count, nullptr);
        return SplitString(text.substr(0, count), '\n');
    }

private:
    static constexpr const wchar_t* kFolderVariable = L"TWAIN_SOURCE_FOLDER";
    TempFolder m_folder;
};

// The number that the scanner marked at the top of a page; 0 for a blank one.
inline int ScannedPageNumber(const DibView& page) {
    constexpr int kMarkBits = 12;
    const std::vector<RgbQuad> row = RowColors(page, page.YDpi() * 3 / 10);
    int number = 0;
    for (int bit = 0; bit < kMarkBits; ++bit) {
        if (GrayLevel(row.at(page.XDpi() * (6 + 2 * bit) / 10)) < 128) number |= 1 << bit;
    }
    return number;
}
