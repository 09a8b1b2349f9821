// A client without workers: what would travel runs in this process, and the user's answers are scripted.
#pragma once

#include <gmock/gmock.h>

#include "client/twain_client.h"
#include "foundation/string_utils.h"
#include "support/service_home.h"
#include "support/test_dib.h"

class TestClient : public CTwainClient {
public:
    struct Question {
        std::string site;
        SiteAccessKind kind;
        uint32_t language;

        bool operator==(const Question&) const = default;
    };

    TestClient() {
        m_evtPercentDone += {this, [this](SOnPercentDone event) {
                                 if (onProgress) onProgress();
                                 progress.push_back(event.text + ' ' + std::to_string(event.percent));
                             }};
    }

    SiteDecision answer = SiteDecision::None;
    std::vector<Question> questions;

    // While it is set, file operations are not run: each one's request is kept here, and it fails.
    bool keepsRequests = false;
    std::vector<GlobalBlock> requests;

    std::vector<std::string> progress;  // "TEXT PERCENT"
    std::function<void()> onProgress;

    int Error() const { return ToInt(GetErrorCode()); }

    static GlobalBlock Page(unsigned seed) { return MakeNoiseDib(21, 9, 24, seed); }

    // Gives their numbers.
    std::vector<int32_t> AddPages(unsigned count) {
        for (unsigned seed = 0; seed < count; ++seed) {
            AddImage({Page(seed)}).value();
        }
        return GetImageIdList();
    }

private:
    SiteDecision AuthenticateInWorker(const std::string& site, SiteAccessKind kind, uint32_t language) override {
        questions.push_back({site, kind, language});
        return answer;
    }

    RouteResult DoOperationInNewProcess(MemberId, bool) override { return RouteResult::RunHere; }
    bool HasWorker() const override { return keepsRequests; }

    GlobalBlock DoOperationInNewProcessEx(MemberId, GlobalBlock request) override {
        requests.push_back(std::move(request));
        return {};
    }
};

// Keeps the first argument of each raising of an event, for as long as it lives.
template <class Value>
class Raised : public std::vector<Value> {
public:
    template <class... Args>
    explicit Raised(events::event<Args...>& event) : m_event(event) {
        event += {this, [this](const Value& value, auto...) { this->push_back(value); }};
    }
    ~Raised() { m_event.Remove(this); }

private:
    events::event_base& m_event;
};

// A home with the codec module, and a client in it that shows no dialogs.
class ClientTest : public testing::Test {
protected:
    ClientTest() {
        m_home.Install("QVCodecx64.dll");
        m_client.SetIfShowFileDialog(false);
    }

    // A file of the pages 0, 1...
    static GlobalBlock FileOf(ImageFileType type, unsigned pages = 1) {
        TestClient maker;
        return maker.EncodeImagesToBlob(maker.AddPages(pages), type);
    }

    // The file has exactly the pages of these seeds.
    static void ExpectPages(ByteView file, std::initializer_list<unsigned> seeds) {
        TestClient reader;
        ASSERT_TRUE(reader.LoadImageFromBytes(file)) << reader.Error();
        ASSERT_EQ(reader.GetImageCount(), std::ssize(seeds));
        for (int32_t index = 0; const unsigned seed : seeds) {
            EXPECT_TRUE(SamePicture(reader.CloneImageData(index++), TestClient::Page(seed)));
        }
    }

    ServiceHome m_home;
    TestClient m_client;
};
