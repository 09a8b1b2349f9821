/*
 * Checks how uses of add-on modules and replacements of their files exclude each other. A
 * ModuleReplacement waits for the uses in progress on other threads, has the modules let go and
 * holds new uses back until it is destroyed. The tests put their threads in order by waiting for
 * the shelf's counts instead of sleeping, and they end a use by resetting the optional that holds
 * it.
 */
#include "addons/module_shelf.h"

#include <corvantis/image_process.h>

#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <thread>

#include "addons/codec_front.h"
#include "support/service_home.h"
#include "support/versioned_module.h"

namespace {

// The versioned module reports its version as the image width. 0 stands for a missing entry or a
// failed call, so a test version has to start at 1.
int32_t VersionOfUse(HMODULE module) {
    const auto getWidth = GetModuleEntry<decltype(&::KVTImageProc_GetWidth)>(module, "KVTImageProc_GetWidth");
    uint32_t width = 0;
    return getWidth && getWidth(nullptr, &width) == 0 ? static_cast<int32_t>(width) : 0;
}

TEST(ModuleShelf, AReplacementWaitsForTheCallsInProgressAndHoldsNewOnesBackUntilTheNewFileIsThere) {
    const ServiceHome home;
    const std::string path = home.Write(kImageProcessModule, VersionedModule(1));
    std::optional<LoadedAddOn> inProgress = CAddOnBase(AddOnType::ImageProcess).LoadAddOnModule();
    ASSERT_EQ(VersionOfCall(), 1);

    const Event freed;
    std::thread replacing([&] {
        const ModuleReplacement replacement;
        freed.Set();
        // The file has to be written while the replacement is still in scope. Once it is
        // destroyed, the held-back call goes on and could load version 1 again.
        WriteTestFile(path, VersionedModule(2));
    });
    // The arriving thread may start only after the replacement is registered; otherwise it could
    // get version 1 without being held back.
    WaitForModuleShelf([](const ModuleShelfCounts& counts) { return counts.replacements == 1; });
    int32_t arrivedVersion = 0;
    std::thread arriving([&] { arrivedVersion = VersionOfCall(); });
    WaitForModuleShelf([](const ModuleShelfCounts& counts) { return counts.waitingUses == 1; });

    EXPECT_EQ(VersionOfUse(inProgress->handle), 1);
    // The event is set after the constructor returns, so an unset event shows that the replacement
    // is still waiting for inProgress.
    EXPECT_FALSE(freed.Wait(0));
    inProgress.reset();
    replacing.join();
    arriving.join();
    EXPECT_EQ(arrivedVersion, 2);
    EXPECT_EQ(VersionOfCall(), 2);
}

TEST(ModuleShelf, AThreadThatUsesAModuleIsNotHeldBack) {
    const ServiceHome home;
    home.Write(kImageProcessModule, VersionedModule(1));
    std::thread replacing;
    {
        // The use has to end with this block, before the join below: the replacing thread waits
        // for it, and joining earlier would block both threads for good.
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

TEST(ModuleShelf, AWorkersRequestIsAUseAndTheWorkerLetsGoBetweenTheLastOneAndTheNext) {
    std::atomic<int> lettings = 0;
    const RemoteShelf worker([&] { return ++lettings != 0; });
    std::optional<ModuleUse> inProgress = UseRemoteModules();

    std::thread replacing([] { EXPECT_TRUE(ModuleReplacement().IsUnderWay()); });
    WaitForModuleShelf([](const ModuleShelfCounts& counts) { return counts.replacements == 1; });
    int lettingsBeforeNext = -1;
    std::thread next([&] {
        const ModuleUse use = UseRemoteModules();
        // Read after the use is granted, so the value tells whether the worker had already let go
        // by then. The initial -1 would show that the thread never got here.
        lettingsBeforeNext = lettings;
    });
    WaitForModuleShelf([](const ModuleShelfCounts& counts) { return counts.waitingUses == 1; });
    EXPECT_EQ(lettings, 0);

    inProgress.reset();
    replacing.join();
    next.join();
    EXPECT_EQ(lettingsBeforeNext, 1);
}

TEST(ModuleShelf, AReplacementThatCannotWaitOrThatAWorkerCannotFollowHoldsNothingBack) {
    const ServiceHome home;
    home.Write(kImageProcessModule, VersionedModule(1));
    std::atomic<int> lettings = 0;
    std::atomic<bool> workerLetsGo = false;
    const RemoteShelf worker([&] {
        ++lettings;
        return workerLetsGo.load();
    });
    std::optional<LoadedAddOn> inProgress = CAddOnBase(AddOnType::ImageProcess).LoadAddOnModule();
    // Runs on another thread because a replacement does not wait for uses of its own thread. With
    // no time to wait it gives up, and the worker is not even asked to let go.
    std::thread([] { EXPECT_FALSE(ModuleReplacement(/*timeoutMs=*/0).IsUnderWay()); }).join();
    EXPECT_EQ(lettings, 0);

    inProgress.reset();
    // Now nothing is in use and the worker is asked, but its refusal makes the replacement fail
    // all the same.
    std::thread([] { EXPECT_FALSE(ModuleReplacement(/*timeoutMs=*/0).IsUnderWay()); }).join();
    EXPECT_EQ(lettings, 1);
    // Each time, a call on another thread is not held back.
    std::thread([] { EXPECT_EQ(VersionOfCall(), 1); }).join();
    workerLetsGo = true;
    EXPECT_TRUE(ModuleReplacement(/*timeoutMs=*/0).IsUnderWay());
}

TEST(ModuleShelf, AThreadThatMustNotWaitGetsNoModuleWhileAReplacementHoldsUsesBack) {
    const ServiceHome home;
    const std::string path = home.Write(kImageProcessModule, VersionedModule(1));
    const auto useWithoutWaiting = [&] {
        // While this object lives, a use on its thread that would have to wait comes back empty
        // with ERROR_BUSY as the last error.
        const ModuleWaitRefusal noWaits;
        const bool used = UseModule(path).get() != nullptr;
        return used ? DWORD{ERROR_SUCCESS} : ::GetLastError();
    };
    EXPECT_EQ(std::async(std::launch::async, useWithoutWaiting).get(), static_cast<DWORD>(ERROR_SUCCESS));
    const ModuleReplacement replacement;
    EXPECT_EQ(std::async(std::launch::async, useWithoutWaiting).get(), static_cast<DWORD>(ERROR_BUSY));
}

TEST(ModuleShelf, TheShippedModulesWorkAgainAfterTheyWereLetGo) {
    const GlobalBlock page = MakeNoiseDib(21, 9, 24);
    const auto encodeAndThreshold = [&] {
        const AddOnResult<GlobalBlock> png = CImaging().SaveDIBToPng(page);
        const AddOnResult<GlobalBlock> decoded = CImaging().DecodeToDIB(png.value);
        const AddOnResult<GlobalBlock> black = CImageProcessAddOn().ConvertToBW(page, "0;128");
        return decoded.value && SamePicture(decoded.value, page) && black.value;
    };
    // The first run loads the modules, so that the replacement has something to let go.
    ASSERT_TRUE(encodeAndThreshold());
    { const ModuleReplacement replacement; }
    EXPECT_TRUE(encodeAndThreshold());
}

}  // namespace
