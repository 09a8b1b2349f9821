#include "pdf/renderer/standard_fonts.h"

#include <array>
#include <filesystem>
#include <string>

#include <GlobalParams.h>
#include <goo/GooString.h>

#include "foundation/win32.h"

namespace {

constexpr std::array kStyles = {"", " Bold", " Italic", " Bold Italic"};

struct Family {
    std::array<const char*, kStyles.size()> pdfNames;  // null for a style that the family lacks
    std::array<const char*, 2> installedNames;
};

// The text fonts have the same widths. The dingbats, which draw the ticks, crosses and dots of form boxes, are found
// by their Unicode names in a font that has them.
constexpr Family kFamilies[] = {
    {{"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}, {"Arial", "Liberation Sans"}},
    {{"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"}, {"Times New Roman", "Liberation Serif"}},
    {{"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}, {"Courier New", "Liberation Mono"}},
    {{"ZapfDingbats", nullptr, nullptr, nullptr}, {"Segoe UI Symbol", "DejaVu Sans"}},
};

// Empty when the font is not installed.
std::string FontFile(const std::string& name) {
    char file[MAX_PATH];
    DWORD size = sizeof file;
    char windows[MAX_PATH];
    if (::RegGetValueA(HKEY_LOCAL_MACHINE, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts)",
                       (name + " (TrueType)").c_str(), RRF_RT_REG_SZ, nullptr, file, &size) != ERROR_SUCCESS ||
        !::GetWindowsDirectoryA(windows, MAX_PATH)) {
        return {};
    }
    return (std::filesystem::path(windows) / "Fonts" / file).string();  // an absolute name stays as it is
}

}  // namespace

void FindStandardFonts(GlobalParams& parameters) {
    for (const Family& family : kFamilies) {
        for (size_t style = 0; style < kStyles.size(); ++style) {
            if (!family.pdfNames[style]) continue;
            for (const std::string installedName : family.installedNames) {
                const GooString name(family.pdfNames[style]);
                const GooString file(FontFile(installedName + kStyles[style]));
                if (file.getLength() == 0) continue;
                parameters.addFontFile(&name, &file);
                break;
            }
        }
    }
    parameters.setupBaseFonts(nullptr);
}
