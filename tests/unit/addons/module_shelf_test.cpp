#include "addons/module_shelf.h"

#include <corvantis/image_process.h>

#include <gmock/gmock.h>

#include <thread>

#include "addons/image_process_front.h"
#include "support/service_home.h"
#include "support/test_dib.h"

namespace {

constexpr char kModuleName[] = "x64\\ImageProcessx64.dll";

std::string VersionedModule(int version) {
    return ReadTestFile(
        JoinPath(GetThisModuleFolder(), "doubles\\versioned_image_process_" + std::to_string(version) + ".dll"));
}

// The width of what the module makes is its version.
int32_t VersionOfCall() {
    const AddOnResult<GlobalBlock> made = CImageProcessAddOn().ConvertToBW(MakeSolidDib(1, 1, kWhite), "");
    return made.value ? ViewOf(made.value).Width() : 0;
}

int32_t VersionOfUse(HMODULE module) {
    const auto getWidth = GetModuleEntry<decltype(&::KVTImageProc_GetWidth)>(module, "KVTImageProc_GetWidth");
    uint32_t width = 0;
    return getWidth && getWidth(nullptr, &width) == 0 ? static_cast<int32_t>(width) : 0;
}

TEST(ModuleShelf, AReplacementWaitsForTheCallsInProgressAndHoldsNewOnesBackUntilTheNewFileIsThere) {
    const ServiceHome home;
    const std::string path = home.Write(kModuleName, VersionedModule(1));
    std::optional<LoadedAddOn> inProgress = CAddOnBase(AddOnType::ImageProcess).LoadAddOnModule();
    ASSERT_EQ(VersionOfCall(), 1);

    const Event freed;
    std::thread replacing([&] {
        const ModuleReplacement replacement;
        freed.Set();
        WriteTestFile(path, VersionedModule(2));
    });
    WaitForModuleShelf([](const ModuleShelfCounts& counts) { return counts.replacements == 1; });
    int32_t arrivedVersion = 0;
    std::thread arriving([&] { arrivedVersion = VersionOfCall(); });
    WaitForModuleShelf([](const ModuleShelfCounts& counts) { return counts.waitingUses == 1; });

    EXPECT_EQ(VersionOfUse(inProgress->handle), 1);
    EXPECT_FALSE(freed.Wait(0));
    inProgress.reset();
    replacing.join();
    arriving.join();
    EXPECT_EQ(arrivedVersion, 2);
    EXPECT_EQ(VersionOfCall(), 2);
}

TEST(ModuleShelf, AThreadThatUsesAModuleIsNotHeldBack) {
    const ServiceHome home;
    home.Write(kModuleName, VersionedModule(1));
    std::thread replacing;
    {
        const LoadedAddOn inProgress = CAddOnBase(AddOnType::ImageProcess).LoadAddOnModule();
        replacing = std::thread([] { const ModuleReplacement replacement; });
        WaitForModuleShelf([](const ModuleShelfCounts& counts) { return counts.replacements == 1; });
        EXPECT_EQ(VersionOfCall(), 1);

        // Nor is one that replaces while it uses a module: it cannot let go of what it holds itself.
        const ModuleReplacement nested;
        EXPECT_EQ(VersionOfUse(inProgress.handle), 1);
        EXPECT_EQ(VersionOfCall(), 1);
    }
    replacing.join();
}

}  // namespace
