// What passes between a session and the page in its webview: the result that the page leaves, and the questions that
// it is asked, one at a time.
//
//     client --script or source--> Ask --WebSocket--> page --callback or WebSocket--> Answer... --> Ask returns
//
// It is a State of the session's task. Any thread may call.
#pragma once

#include <json/value.h>

#include <mutex>
#include <optional>
#include <string>

#include "foundation/handles.h"
#include "rest/request.h"

class TwainRestfulTask;

class WebviewPage {
public:
    struct Question {
        std::string id;  // by which the page's callbacks name it
        Json::Value message;
        uint32_t timeoutMs = 0;      // 0 for none
        RestRequestPtr source = {};  // whose body the page may fetch meanwhile; none for a script
    };

    struct Outcome {
        std::optional<Json::Value> value = {};  // what the page has sent over its WebSocket,
        std::optional<std::string> body = {};   // or what it has posted
        bool timedOut = false;
    };

    // The content of the body's first part replaces the page's result. A body without parts removes it.
    void SetAppData(const UploadFieldList& body);
    std::optional<std::string> TakeAppData();

    // Waits for the questions before it, and then for the answer. There is none when the page has not connected, or
    // the session has ended meanwhile.
    Outcome Ask(const TwainRestfulTask& task, const Question& question);

    // False when `id` is not that of the open question.
    bool AnswerWithBody(const std::string& id, const UploadFieldList& body);
    // Ignored unless a source is on offer.
    void AnswerSource(Json::Value value);
    // Nothing when `id` is not that of the open question; null when that is a script.
    std::optional<RestRequestPtr> FindSource(const std::string& id) const;

private:
    enum class WaitEnd { TimedOut, Otherwise };

    void SetPendingQuestion(const Question* question);
    WaitEnd SendAndWait(const TwainRestfulTask& task, const Question& question) const;

    std::mutex m_lockWebviewRequest;  // held for the whole of a question
    const Event m_evtAnswered{Event::Kind::ManualReset};

    mutable std::mutex m_lockWebview;  // guards what follows
    std::optional<std::string> m_appData;
    const Question* m_pPendingQuestion = nullptr;
    Outcome m_outcome;
};
