/*
 * Checks the reader's side of a shared webcam frame section, with the test writing into it as the
 * module would. The fixture creates the mapping for a fresh link name and this process, then opens
 * the same section by name, so what a test writes through its own view is what Read sees. Writers
 * take part through the named mutex: one thread ends while it owns it, another keeps it until told
 * to let go. The last test needs no fixture, as it takes the names before Create runs.
 */
#include "worker/link/webcam_frame_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include "addons/webcam_section.h"
#include "foundation/handles.h"
#include "foundation/identifiers.h"

namespace {

// The handles can be moved but not copied, which rules out an initializer list, so a fold pushes
// them one by one.
template <class... Owned>
std::vector<UniqueHandle> Handles(Owned... owned) {
    std::vector<UniqueHandle> handles;
    (handles.push_back(std::move(owned)), ...);
    return handles;
}

// The test plays the module.
class WebcamFrameMappingTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string link = NewUuidString();
        m_mapping = WebcamFrameMapping::Create(link, ::GetCurrentProcessId());
        ASSERT_TRUE(m_mapping);
        m_handle.reset(::OpenFileMappingA(FILE_MAP_WRITE, FALSE, ("Global\\" + link + "_webcam").c_str()));
        m_view.reset(::MapViewOfFile(m_handle.get(), FILE_MAP_WRITE, 0, 0, 0));
        ASSERT_TRUE(m_view);
        ASSERT_EQ(Section().header.mutexName, "Global\\" + link + "_webcam_mutex");
    }

    WebcamSection& Section() const { return *static_cast<WebcamSection*>(m_view.get()); }

    std::optional<WebcamFrameMapping> m_mapping;
    UniqueHandle m_handle;
    UniqueMappedView m_view;
};

TEST_F(WebcamFrameMappingTest, OnlyAFrameThatFitsTheSectionIsRead) {
    // The last size is 3 in its low 32 bits, so a check that cut it to 32 bits would let it pass
    // as a small frame.
    for (const uint64_t size : {uint64_t{0}, uint64_t{WEBCAM_MAX_FRAME_SIZE} + 1, (uint64_t{1} << 32) + 3}) {
        Section().header.frameSize = size;
        EXPECT_FALSE(m_mapping->Read(INFINITE).frame) << size;
    }
    // Any nonzero value must read as true. Four bytes are copied but the size says 3, so "jpe"
    // shows that the header sets the length.
    Section().header.encoded = 7;
    Section().header.frameSize = 3;
    std::memcpy(Section().frame, "jpeg", 4);
    const SFrameReading reading = m_mapping->Read(INFINITE);
    ASSERT_TRUE(reading.frame);
    EXPECT_EQ(AsText(reading.frame->bytes), "jpe");
    EXPECT_TRUE(reading.frame->encoded);
    EXPECT_FALSE(reading.writerStuck);
}

TEST_F(WebcamFrameMappingTest, AWriterThatDiedOrStaysInTheSectionIsStuck) {
    const UniqueHandle mutex(::OpenMutexA(SYNCHRONIZE, FALSE, Section().header.mutexName));
    // The thread ends without releasing the mutex, so Windows reports it as abandoned to the next
    // waiter. The size of 3 would pass, so it is the abandonment that withholds the frame.
    std::thread([&] {
        ASSERT_EQ(::WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0);
        Section().header.frameSize = 3;
    }).join();
    const SFrameReading abandoned = m_mapping->Read(INFINITE);
    EXPECT_FALSE(abandoned.frame);
    EXPECT_TRUE(abandoned.writerStuck);
    EXPECT_FALSE(m_mapping->Read(INFINITE).frame);

    const Event holding{Event::Kind::ManualReset};
    const Event release{Event::Kind::ManualReset};
    // The events fix the order: the lock is held before Read starts its wait of 1 ms, and stays
    // held until that Read has returned.
    std::jthread stuck([&] {
        const WebcamSectionLock lock(mutex.get());
        Section().header.frameSize = 3;
        holding.Set();
        release.Wait(INFINITE);
    });
    holding.Wait(INFINITE);
    const SFrameReading held = m_mapping->Read(1);
    EXPECT_FALSE(held.frame);
    EXPECT_TRUE(held.writerStuck);
    release.Set();
    stuck.join();

    const SFrameReading whole = m_mapping->Read(INFINITE);
    EXPECT_TRUE(whole.frame);
    EXPECT_FALSE(whole.writerStuck);
}

// A worker knows the names, and may make the objects before the service does: a section whose pages are only reserved
// would fault as the service writes its header.
TEST(WebcamFrameMapping, OnlyObjectsThatTheServiceMadeAreUsed) {
    const auto reservedSection = [](const std::string& name) {
        return UniqueHandle(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_RESERVE, 0,
                                                 sizeof(WebcamSection), name.c_str()));
    };
    const auto mutex = [](const std::string& name) {
        return UniqueHandle(::CreateMutexA(nullptr, TRUE, name.c_str()));
    };
    const struct {
        const char* name;
        // The argument is the link with "_webcam" added, so the mutex case arrives at the name
        // that SetUp expects in the header.
        std::function<std::vector<UniqueHandle>(const std::string& section)> madeFirst;
        bool mapped;
    } cases[] = {
        {"the global section", [&](auto& section) { return Handles(reservedSection("Global\\" + section)); }, true},
        {"both sections",
         [&](auto& section) { return Handles(reservedSection("Global\\" + section), reservedSection(section)); },
         false},
        {"the mutex", [&](auto& section) { return Handles(mutex("Global\\" + section + "_mutex")); }, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string link = NewUuidString();
        // A named object goes with its last handle, so these must live until Create has run.
        const std::vector<UniqueHandle> workers = test.madeFirst(link + "_webcam");
        ASSERT_TRUE(std::ranges::all_of(workers, [](auto& handle) { return static_cast<bool>(handle); }));
        const std::optional<WebcamFrameMapping> mapping = WebcamFrameMapping::Create(link, ::GetCurrentProcessId());
        EXPECT_EQ(mapping.has_value(), test.mapped);
        if (mapping) {
            EXPECT_FALSE(mapping->Read(INFINITE).frame);
        }
    }
}

}  // namespace
