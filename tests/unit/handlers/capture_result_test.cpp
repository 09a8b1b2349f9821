/*
 * Calls the setCaptureResult command on a task holding two images and looks at what arrives in
 * SetAppData. The fixture acquires the images, Set sends the items through CallFunction, and
 * Content decodes the Base64 of one delivered file.
 */
#include <gtest/gtest.h>

#include "client/twain_client.h"
#include "dispatch/twain_task.h"
#include "foundation/base64.h"
#include "foundation/json.h"
#include "foundation/string_utils.h"
#include "handlers/command_table.h"
#include "support/service_home.h"
#include "support/test_dib.h"

namespace {

class WebviewTask : public TwainTask {
public:
    WebviewTask() : TwainTask("1", TaskKind::Rest, GetCommandTable()) {}
    // Waits while handedOver and the override still exist; in the base destructor both would
    // already be gone for any work still running.
    ~WebviewTask() override { WaitAllTasksDone(); }

    bool SetAppData(const Json::Value& data) override {
        handedOver = data;
        return true;
    }

    Json::Value handedOver;
};

class CaptureResult : public testing::Test {
protected:
    CaptureResult() {
        m_home.Install("QVCodecx64.dll");
        for (const int width : {10, 20}) {
            // The widths differ so that a delivered file shows which image it was made from.
            m_task.Client().OnBitmapAcquired({.data = MakeNoiseDib(width, 8)});
        }
    }

    // "$" stands for the uid of the second image.
    Answer Set(std::string items) {
        ReplaceAll(items, "$", '"' + m_task.Client().GetImage(1)->Uid() + '"');
        return m_task.CallFunction({}, "setCaptureResult", {ParseJsonString(items).value()});
    }

    std::string Content(Json::ArrayIndex item) {
        return Base64DecodeToString(m_task.handedOver[item]["content"].asString());
    }

    // Declared before the task, so it is set up first and outlives it.
    ServiceHome m_home;
    WebviewTask m_task;
};

TEST_F(CaptureResult, HandsOverOneFileForEachItem) {
    EXPECT_EQ(Set(R"([{"metadata": {"a": 1}}, {"type": "0", "pages": [$]}])").values[0], true);
    EXPECT_EQ(m_task.handedOver[0]["metadata"]["a"], 1);
    EXPECT_TRUE(Content(0).starts_with("%PDF"));
    EXPECT_FALSE(m_task.handedOver[1].isMember("metadata"));
    // The bitmap header follows the file header, and its width of 20 proves that the second image
    // was written.
    EXPECT_EQ(ValueAt<BITMAPINFOHEADER>(AsBytes(Content(1)), sizeof(BITMAPFILEHEADER))->biWidth, 20);
}

TEST_F(CaptureResult, HandsOverNothingUnlessEveryItemIsSound) {
    const std::pair<const char*, ErrorCode> cases[] = {
        {R"({"type": 1})", ErrorCode::InvalidParameter},  // two pages in a JPEG
        {R"({"type": 5, "pages": [$]})", ErrorCode::InvalidParameter},
        {R"({"type": "pdf"})", ErrorCode::InvalidValue},
        {R"({"pages": []})", ErrorCode::InvalidValue},
    };
    for (const auto& [item, code] : cases) {
        // The sound item comes first, so a command that delivered items one by one would leave a
        // trace in handedOver.
        const Answer answer = Set(FormatString("[{}, %s]", item));
        EXPECT_EQ(answer.values[0], false) << item;
        EXPECT_EQ(answer.code, code) << item;
    }
    EXPECT_EQ(Set(R"({"pages": [$, "unknown"]})").values[0], false);
    EXPECT_TRUE(m_task.handedOver.isNull());
}

}  // namespace
