/*
 * Tests how a name selects the kind of an add-on, which custom modules may be loaded, and how
 * image formats are told from leading bytes. The module tests set up a ServiceHome first and then
 * fill it, since names are resolved against the home in force. A double that can be loaded serves
 * as the module file, so that a null handle comes from the choice of path.
 */
#include "addons/addon_base.h"

#include <gmock/gmock.h>

#include "addons/image_format.h"
#include "support/service_home.h"

using namespace std::literals;
using testing::EndsWith;

namespace {

std::string FaultyModule() {
    return ReadTestFile(JoinPath(GetThisModuleFolder(), "doubles\\faulty_addon.dll"));
}

// The order of the kinds decides, not that of the words: "webcam image" is Codec although "webcam"
// stands first. Case does not count.
TEST(AddOnBase, TheFirstKnownWordOfANameDecides) {
    const std::pair<std::string_view, AddOnType> cases[] = {
        {"MyPDFimage", AddOnType::Pdf},     {"ProOCR", AddOnType::OcrPro}, {"ocrpro", AddOnType::Ocr},
        {"webcam image", AddOnType::Codec}, {"twain", AddOnType::None},    {"", AddOnType::None},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(GetAddOnKindOfName(name), type) << name;
    }
}

TEST(AddOnBase, ACustomNameCountsOnlyInsideTheLibraryFolderAndOutsideItsWorkFolders) {
    const TempFolder outside;
    const std::string planted = outside.Write("evil.dll", "x");
    // Both temporary folders lie side by side, so this path leaves the home and still reaches a
    // file that exists.
    const std::string sibling = "..\\" + std::string(GetFileName(outside.Path())) + "\\evil.dll";
    const ServiceHome home;
    for (const auto name : {"own.dll", "sub\\own.dll", "uploads\\own.dll", "upload\\evil.dll", "temp\\pdf\\evil.dll",
                            "cache\\S-1-5\\evil.dll", "port.lock", "bare"}) {
        home.Write(name, "x");
    }

    for (const auto name : {"own.dll", "OWN.DLL", "sub/own.dll", "sub\\..\\own.dll", "uploads\\own.dll"}) {
        EXPECT_THAT(ResolveCustomModule(name), EndsWith("\\own.dll")) << name;
    }
    // Some entries respell a place that is ruled out: Windows drops the dot at the end of
    // "upload.", and "port.lock:evil.dll" names a stream of port.lock although it ends in .dll.
    // The name with a zero inside must be turned down whole, not cut to the valid "own.dll".
    const std::string refused[] = {
        sibling,
        planted,
        "upload\\evil.dll",
        "UPLOAD/evil.dll",
        "sub\\..\\upload\\evil.dll",
        "upload.\\evil.dll",
        "temp\\pdf\\evil.dll",
        "cache\\S-1-5\\evil.dll",
        "port.lock",
        "port.lock:evil.dll",
        "bare",
        "missing.dll",
        "own.dll\0x"s,
        std::string(40000, 'a') + ".dll",
    };
    for (const std::string& name : refused) {
        EXPECT_EQ(ResolveCustomModule(name), "") << name.substr(0, 80);
    }
}

TEST(AddOnBase, LoadsTheCustomModuleOrFallsBackToItsOwn) {
    const ServiceHome home;
    home.Write("módulo.dll", FaultyModule());
    home.Write("upload\\evil.dll", FaultyModule());
    CAddOnBase addOn(AddOnType::Webcam);

    const LoadedAddOn custom = addOn.LoadAddOnModule("módulo.dll");
    EXPECT_NE(custom.handle, nullptr);
    EXPECT_THAT(custom.path, EndsWith("\\módulo.dll"));

    const LoadedAddOn fallback = addOn.LoadAddOnModule("upload\\evil.dll");
    // Checked first, before another call can replace the thread's last error.
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_MOD_NOT_FOUND});
    EXPECT_EQ(fallback.handle, nullptr);
    EXPECT_EQ(fallback.path, home.Path("VelmaricWebcamx64_19.4.0.0410.dll"));
    EXPECT_EQ(addOn.GetFullPath(), fallback.path);
}

TEST(AddOnBase, AnotherFolderIsTriedWhenTheLibraryFolderLacksTheModule) {
    const ServiceHome home;
    const std::string elsewhere = home.Write("other\\VelmaricOCRx64.dll", FaultyModule());
    CAddOnBase addOn(AddOnType::Ocr);
    addOn.SetDllFolder(home.Path("other\\ "));

    const LoadedAddOn loaded = addOn.LoadAddOnModule();
    EXPECT_EQ(loaded.path, elsewhere);
    EXPECT_NE(loaded.handle, nullptr);
}

TEST(ImageFormat, IsToldByTheVeryFirstBytes) {
    using enum ImageFileType;
    // The sv suffix keeps the zeros in a literal; without it the Jpeg2000 head would be an empty
    // view. "MM*" is Unknown because a big-endian TIFF stores 42 as a zero and then '*'.
    const std::pair<std::string_view, ImageFileType> cases[] = {
        {"BM", Bmp},          {"II+", Tiff},
        {"MM\0*"sv, Tiff},    {"MM*", Unknown},
        {"\xFF\xD8", Jpeg},   {"\x89PNG\r\n\x1A\n", Png},
        {"\x89PNG", Unknown}, {"\0\0\0\x0CjP  \r\n\x87\n"sv, Jpeg2000},
        {"%pdf-1.4", Pdf},    {"  %PDF", Unknown},
        {"GIF89a", Unknown},  {"", Unknown},
    };
    for (const auto& [head, format] : cases) {
        EXPECT_EQ(DetectImageFormat(AsBytes(head)), format) << testing::PrintToString(head);
    }
}

}  // namespace
