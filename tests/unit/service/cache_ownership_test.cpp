#include "service/cache_ownership.h"

#include <gmock/gmock.h>

#include "foundation/folders.h"
#include "service/process_launch.h"
#include "support/temp_folder.h"

using testing::Field;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace {

// A process that never runs, and holds whatever it is given.
SStartedProcess StartHost() {
    auto process = CreateProcessAsServiceUser({.commandLine = "cmd.exe", .creationFlags = CREATE_SUSPENDED});
    if (!process) throw std::runtime_error("cmd.exe did not start");
    return std::move(*process);
}

void HandOver(UniqueHandle held, const SStartedProcess& host) {
    HANDLE copy = nullptr;
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), held.get(), host.handle.get(), &copy, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS));
}

void Kill(const SStartedProcess& host) {
    ::TerminateProcess(host.handle.get(), 1);
    ::WaitForSingleObject(host.handle.get(), INFINITE);
}

TEST(CacheOwnership, WhatAKilledHostLeftGoesAndWhatARunningOneHoldsStays) {
    const TempFolder cache;
    const SStartedProcess host = StartHost();
    HandOver(TakeCacheFolder(cache.Path()), host);
    cache.Write("0123-client\\page.bin", "enciphered");
    cache.Write("rest-job\\deep\\page.bin", "enciphered");
    cache.Write("stray.tmp", "x");

    EXPECT_FALSE(TakeCacheFolder(cache.Path())) << "the host still runs";
    EXPECT_EQ(ListFolder(cache.Path()).size(), 3u);

    Kill(host);
    const UniqueHandle held = TakeCacheFolder(cache.Path());
    EXPECT_TRUE(held);
    EXPECT_THAT(ListFolder(cache.Path()), IsEmpty());
    EXPECT_FALSE(TakeCacheFolder(cache.Path()));
}

TEST(CacheOwnership, TheCacheFolderOfAnotherRunningHostInsideStays) {
    const TempFolder cache;
    cache.Write("S-1-5-21-7\\client\\page.bin", "enciphered");
    cache.Write("S-1-5-21-8\\client\\page.bin", "enciphered");
    const UniqueHandle otherUser = TakeCacheFolder(cache / "S-1-5-21-7");
    ASSERT_TRUE(otherUser);
    cache.Write("S-1-5-21-7\\client\\page.bin", "enciphered");

    const UniqueHandle held = TakeCacheFolder(cache.Path());
    EXPECT_THAT(ListFolder(cache.Path()), UnorderedElementsAre(Field(&SFolderEntry::name, "S-1-5-21-7"),
                                                               Field(&SFolderEntry::name, "S-1-5-21-7.lock")));
    EXPECT_EQ(ReadTestFile(cache / "S-1-5-21-7\\client\\page.bin"), "enciphered");
}

TEST(CacheOwnership, AFolderThatIsMissingIsNotTaken) {
    const TempFolder home;
    EXPECT_FALSE(TakeCacheFolder(home / "cache"));
}

}  // namespace
