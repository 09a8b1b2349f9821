/*
 * Checks a lock that a thread may take repeatedly and upgrade from reading to writing. The fixture
 * tries the lock from other threads, because the holding thread itself is let in again; what those
 * threads may do shows what is really held. Every test gets a fresh lock.
 */
#include "foundation/read_write_lock.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "foundation/handles.h"
#include "foundation/win32.h"

namespace {

class ReadWriteLockTest : public testing::Test {
protected:
    template <class Guard>
    std::future<bool> OnOtherThread(uint32_t timeoutMs) {
        // The guard is a temporary, so the new thread releases at once whatever it got and reports
        // only whether it got it.
        return std::async(std::launch::async, [=, this] { return static_cast<bool>(Guard(m_lock, timeoutMs)); });
    }

    bool OthersCanRead() { return OnOtherThread<ReadLock>(kNoWait).get(); }
    bool OthersCanWrite() { return OnOtherThread<WriteLock>(kNoWait).get(); }

    CReadWriteLock m_lock;
};

TEST_F(ReadWriteLockTest, TheOnlyReaderUpgradesAndIsAReaderAgainAfterwards) {
    ReadLock read(m_lock);
    EXPECT_TRUE(OthersCanRead());
    {
        const WriteLock write(m_lock, kNoWait);
        ASSERT_TRUE(write);
        // These nested guards are released at once, and that must not end the outer write hold.
        EXPECT_TRUE(WriteLock(m_lock, kNoWait));
        EXPECT_TRUE(ReadLock(m_lock, kNoWait));
        EXPECT_FALSE(OthersCanRead());
    }
    EXPECT_TRUE(OthersCanRead());
    EXPECT_FALSE(OthersCanWrite());
    read.reset();
    EXPECT_TRUE(OthersCanWrite());
}

TEST_F(ReadWriteLockTest, AWaitingWriterKeepsOutNewReadersButNotTheHolder) {
    ReadLock read(m_lock);
    auto writer = OnOtherThread<WriteLock>(kWaitForever);
    // Ends once the writer is waiting, since from then on new readers are refused.
    while (OthersCanRead()) {
    }
    EXPECT_TRUE(ReadLock(m_lock, kNoWait));
    EXPECT_TRUE(WriteLock(m_lock, kNoWait));
    read.reset();
    EXPECT_TRUE(writer.get());
}

TEST_F(ReadWriteLockTest, ReadersGoOnWhenTheWaitingWriterGivesUp) {
    const ReadLock read(m_lock);
    auto writer = OnOtherThread<WriteLock>(50);
    while (writer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // A reader may block here while the writer waits. It has to be woken when the writer's 50
        // ms run out, or the test hangs.
        EXPECT_TRUE(OnOtherThread<ReadLock>(kWaitForever).get());
    }
    EXPECT_FALSE(writer.get());
}

TEST_F(ReadWriteLockTest, AFailedUpgradeLeavesTheReadHold) {
    const ReadLock read(m_lock);
    const Event sharing(Event::Kind::ManualReset);
    const Event done(Event::Kind::ManualReset);
    std::jthread otherReader([&] {
        const ReadLock otherRead(m_lock);
        sharing.Set();
        done.Wait();
    });
    sharing.Wait();
    EXPECT_FALSE(WriteLock(m_lock, kNoWait));
    EXPECT_FALSE(WriteLock(m_lock, 10));
    // The other reader leaves only after this, so joining it first would never end. With it gone,
    // only this thread's read hold can keep writers out.
    done.Set();
    otherReader.join();
    EXPECT_TRUE(OthersCanRead());
    EXPECT_FALSE(OthersCanWrite());
}

TEST_F(ReadWriteLockTest, AnUnlockOfTheWrongKindDoesNothing) {
    m_lock.UnlockRead();
    m_lock.LockRead();
    m_lock.UnlockWrite();
    EXPECT_TRUE(OthersCanRead());
    EXPECT_FALSE(OthersCanWrite());
    m_lock.UnlockRead();

    m_lock.LockWrite();
    m_lock.UnlockRead();
    EXPECT_FALSE(OthersCanRead());
    m_lock.LockWrite();
    m_lock.LockRead();
    // Drops two write holds and a read hold in one call.
    m_lock.UnlockAll();
    EXPECT_TRUE(OthersCanWrite());
}

TEST_F(ReadWriteLockTest, CompetingUpgradersNeitherDeadlockNorOverlap) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    int counter = 0;
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                const ReadLock read(m_lock);
                // All four threads may be readers when they ask to write, each in the way of the
                // others, and the lock has to resolve that.
                const WriteLock write(m_lock);
                // The counter is a plain int that only the write lock guards. Yielding between the
                // read and the write gives an overlapping thread the chance to lose an increment,
                // and then the sum falls short of 1,200.
                const int before = counter;
                ::SwitchToThread();
                counter = before + 1;
            }
        });
    }
    threads.clear();
    EXPECT_EQ(counter, kThreads * kRounds);
}

}  // namespace
