#include "worker/link/webcam_frame_mapping.h"

#include <gtest/gtest.h>

#include <thread>

#include "addons/webcam_section.h"
#include "foundation/identifiers.h"

namespace {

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
    for (const uint64_t size : {uint64_t{0}, uint64_t{WEBCAM_MAX_FRAME_SIZE} + 1, (uint64_t{1} << 32) + 3}) {
        Section().header.frameSize = size;
        EXPECT_FALSE(m_mapping->Read()) << size;
    }
    Section().header.encoded = 7;
    Section().header.frameSize = 3;
    std::memcpy(Section().frame, "jpeg", 4);
    const SWebcamFrame frame = m_mapping->Read().value();
    EXPECT_EQ(AsText(frame.bytes), "jpe");
    EXPECT_TRUE(frame.encoded);
}

TEST_F(WebcamFrameMappingTest, TheFrameOfAWriterThatDiedIsDropped) {
    const UniqueHandle mutex(::OpenMutexA(SYNCHRONIZE, FALSE, Section().header.mutexName));
    std::thread([&] {
        ASSERT_EQ(::WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0);
        Section().header.frameSize = 3;
    }).join();
    EXPECT_FALSE(m_mapping->Read());
    EXPECT_FALSE(m_mapping->Read());

    std::thread([&] {
        const WebcamSectionLock lock(mutex.get());
        Section().header.frameSize = 3;
    }).join();
    EXPECT_TRUE(m_mapping->Read());
}

}  // namespace
