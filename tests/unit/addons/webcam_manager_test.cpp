#include "addons/webcam_manager.h"

#include <gmock/gmock.h>

#include <future>

#include "addons/webcam_addon.h"
#include "foundation/log.h"
#include "support/service_home.h"
#include "twain/broker_copy_header.h"
#include "twain/twain_base.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

template <class T>
std::string Raw(T value) {
    return std::string(AsText(BytesOf(value)));
}

std::string Ints(std::initializer_list<int32_t> values) {
    std::string bytes;
    for (const int32_t value : values)
        bytes += Raw(value);
    return bytes;
}

std::string Text(const std::string& text) {
    return Raw(static_cast<uint32_t>(text.size())) + text;
}

// The module's end of the exchange, in bytes that are put together by hand.
class WebcamManager : public testing::Test {
protected:
    static std::string Reply(const std::string& errorText = "", int32_t error = 0, int32_t logLevel = 31) {
        const std::string brightness = Ints({0, -64, 64, 2, 1, 10, 1}) + Text("");
        const std::string unsupported = Ints({0, 0, 0, 0, 0, 0, 0}) + Text("no contrast");
        return Raw<int16_t>(0) + Raw<int16_t>(3) + Ints({0}) + std::string("\0\1\1\0\0", 5) + Text(errorText) +
               Ints({error}) +                                                                   //
               Ints({2}) + brightness + unsupported + Ints({1}) + unsupported +                  //
               Ints({1}) + Text(std::string(40, 'm')) + Text("m") +                              //
               Ints({2}) + Text("8 x 6") + Text("4 x 3") + Text("8 x 6") +                       //
               Ints({3}) + Text("Front") + Text("Back") + Text("1") + Text("Front") +            //
               Ints({2, 30, 15, 15}) + Ints({0}) + Ints({0, -64, 64, 2, 2, 20, 1}) + Text("") +  //
               Raw<uint64_t>(0) + Ints({0, logLevel});
    }

    bool Load(const std::string& fields) {
        CMemBuffer buffer;
        m_owner.WriteCopyHeader(buffer, 0, true);
        buffer.Write(AsBytes(fields));
        WriteCopySize(buffer);
        return m_manager.LoadWebcamReply(buffer.GetContent());
    }

    void Serve(MemberId member, GlobalBlock request) {
        if (m_onRequest) m_onRequest(member);
        CMemBuffer buffer(std::move(request));
        EXPECT_TRUE(ReadCopyHeader(buffer).value().webcam);
        m_members.push_back(ToInt(member));
        m_request = AsText(buffer.GetContent().subspan(buffer.GetPosition()));
        EXPECT_TRUE(Load(m_reply));
    }

    int32_t WantedSource() const { return ValueAt<int32_t>(AsBytes(m_request), sizeof(MemberId)).value(); }
    int Error() const { return ToInt(m_owner.GetErrorCode()); }

    CTwainBase m_owner;
    WebCamManager m_manager{m_owner, [this](MemberId member, GlobalBlock data) { Serve(member, std::move(data)); }};
    std::string m_reply = Reply();
    std::string m_request;
    std::vector<uint32_t> m_members;
    std::function<void(MemberId)> m_onRequest;  // on the thread that sends, before the worker answers
};

TEST_F(WebcamManager, TheRecordsHaveTheirLayout) {
    m_manager.SetModulePath("cam.dll");
    ASSERT_TRUE(m_manager.SelectSource("back"));
    ASSERT_TRUE(m_manager.SelectResolution("4 X 3"));
    ASSERT_TRUE(m_manager.SelectFrameRate(30));
    ASSERT_TRUE(m_manager.SetVideoRotateMode(5));
    ASSERT_TRUE(m_manager.SetProperty(WebcamPropertySet::Video, 0, 21, false));
    const std::string common =
        Ints({1, -1, 1, 0, 5}) + std::string(2, '\0') + Ints({0, 0, -64, 64, 2, 2, 21, 1}) + Text("");
    EXPECT_EQ(m_request, Ints({470}) + common + Ints({0}) + Text("") + Text("cam.dll"));
    EXPECT_EQ(m_manager.GetProperty(WebcamPropertySet::Video, 0).value().current, 20) << "as the module set it";

    ASSERT_TRUE(m_manager.EnableSource());
    EXPECT_EQ(m_request, Ints({268}) + common + Raw<uint64_t>(0) + Ints({0}) + Text("h5") + Text("cam.dll"));
    EXPECT_THAT(m_members, ElementsAre(266, 274, 409, 411, 474, 470, 268));

    EXPECT_THAT(m_manager.GetMediaTypes().value().offered, ElementsAre(std::string(32, 'm')));
    EXPECT_THAT(m_manager.GetFrameRates().value(), testing::FieldsAre(ElementsAre(30, 15), 15));
}

TEST_F(WebcamManager, ACameraIsFoundByItsNameBeforeItsPosition) {
    for (const auto& [name, index] : {std::pair{"FRONT", 0}, {"1", 2}, {"01", 1}, {"0", 0}}) {
        ASSERT_TRUE(m_manager.SelectSource(name)) << name;
        EXPECT_EQ(WantedSource(), index) << name;
    }
}

TEST_F(WebcamManager, WhatIsNotOfferedIsNotSent) {
    EXPECT_TRUE(m_manager.CloseSource());
    ASSERT_TRUE(Load(Reply()));
    for (const char* name : {"", "3", "-1", "99999999999", "Side"}) {
        EXPECT_FALSE(m_manager.SelectSource(name)) << name;
        EXPECT_EQ(Error(), -1034);
    }
    EXPECT_FALSE(m_manager.SelectFrameRate(25));
    EXPECT_FALSE(m_manager.SelectMediaType(""));
    for (const int32_t index : {-1, 2}) {
        EXPECT_FALSE(m_manager.SetProperty(WebcamPropertySet::Video, index, 0, false));
        EXPECT_EQ(Error(), -1033);
    }
    EXPECT_THAT(m_members, testing::IsEmpty());
}

TEST_F(WebcamManager, FailuresKeepTheirWords) {
    EXPECT_FALSE(m_manager.GetProperty(WebcamPropertySet::Video, 1));
    EXPECT_EQ(m_owner.GetErrorText(), "no contrast");
    EXPECT_FALSE(m_manager.GetProperty(WebcamPropertySet::CameraControl, 0));
    EXPECT_THAT(m_owner.GetErrorText(), HasSubstr("The specified property ID is not supported"));

    m_reply = Reply("lens cap");
    EXPECT_FALSE(m_manager.PlayVideo());
    EXPECT_EQ(Error(), -2400);
    EXPECT_EQ(m_owner.GetErrorText(), "lens cap");

    m_reply = Reply("", -2412);
    EXPECT_FALSE(m_manager.SelectSource("Back"));
    EXPECT_EQ(Error(), -2412);
    m_manager.PlayVideo();
    EXPECT_EQ(WantedSource(), -1) << "a refused choice is not repeated";
}

TEST_F(WebcamManager, ACameraThatIsRefusedLeavesTheFormatsOfTheOneInUse) {
    ASSERT_TRUE(m_manager.SelectSource("Back"));
    ASSERT_TRUE(m_manager.SelectResolution("4 x 3"));
    ASSERT_TRUE(m_manager.SelectFrameRate(30));
    m_reply = Reply("", -2412);
    EXPECT_FALSE(m_manager.SelectSource("Front"));

    m_reply = Reply();
    ASSERT_TRUE(m_manager.EnableSource());
    EXPECT_EQ(m_request.substr(sizeof(MemberId), 4 * sizeof(int32_t)), Ints({1, -1, 1, 0}))
        << "the camera, media type, resolution and frame rate";
}

// A still holds the worker's turn until that worker is ended for its silence, while the stop of the video that played
// there waits for the turn. The video went with its worker: the stop reaches no new one, and fails as the still did.
TEST_F(WebcamManager, AStopWhoseWorkerWentWhileItWaitedGoesToNoOther) {
    ASSERT_TRUE(m_manager.PlayVideo());
    std::promise<void> stillSent;
    std::promise<void> workerGone;
    m_onRequest = [&, gone = workerGone.get_future().share()](MemberId member) {
        if (member != MemberId::EnableSource) return;
        stillSent.set_value();
        gone.wait();
    };
    auto still = std::async(std::launch::async, [&] { return m_manager.EnableSource(); });
    stillSent.get_future().wait();

    const uint64_t playedIn = m_manager.WorkersGone();
    auto stop = std::async(std::launch::async, [&] { return m_manager.StopVideo(playedIn); });
    m_manager.OnWorkerGone();
    workerGone.set_value();
    still.get();
    EXPECT_FALSE(stop.get());
    EXPECT_EQ(Error(), -2415);
    EXPECT_THAT(m_members, ElementsAre(ToInt(MemberId::PlayVideo), ToInt(MemberId::EnableSource)));

    ASSERT_TRUE(m_manager.StopVideo(m_manager.WorkersGone())) << "a video of the worker that is there";
    EXPECT_EQ(m_members.back(), ToInt(MemberId::StopVideo));
}

TEST_F(WebcamManager, AReplyThatEndsEarlyChangesNothing) {
    const std::string reply = Reply("", -2412);
    for (size_t length = 0; length < reply.size(); ++length)
        EXPECT_FALSE(Load(reply.substr(0, length))) << length;
    EXPECT_EQ(Error(), 0);
    EXPECT_TRUE(m_manager.CloseSource());
    EXPECT_THAT(m_members, testing::IsEmpty());
}

TEST_F(WebcamManager, AReplyMaySetTheTraceFlag) {
    for (const auto& [level, tracing] : {std::pair{30, true}, {31, true}, {0, false}, {31, false}}) {
        ASSERT_TRUE(Load(Reply("", 0, level)));
        EXPECT_EQ(VerboseLoggingFlag(), tracing) << level;
        EXPECT_EQ(Error(), 0);
    }
}

TEST(WebcamAddon, AModuleThatLacksAnEntryIsNotUsed) {
    const ServiceHome home;
    home.Install("doubles/faulty_addon.dll");
    CWebcamAddon addon;
    addon.SetCustomDllPath("doubles/faulty_addon.dll");

    EXPECT_FALSE(addon.CreateWebcamInstance());
    EXPECT_EQ(addon.GetErrorString(), "Failed to GetProcAddress CreateInstance");
    EXPECT_FALSE(addon.Call(MemberId::OpenSource));
}

}  // namespace
