#include "rest/webview_page.h"

#include <utility>

#include "foundation/scope_exit.h"
#include "rest/restful_task.h"

void WebviewPage::SetAppData(const UploadFieldList& body) {
    const std::scoped_lock lock(m_lockWebview);
    m_appData.reset();
    if (body.Count() != 0) m_appData = body.GetField(0).content;
}

std::optional<std::string> WebviewPage::TakeAppData() {
    const std::scoped_lock lock(m_lockWebview);
    return std::exchange(m_appData, std::nullopt);
}

WebviewPage::Outcome WebviewPage::Ask(const TwainRestfulTask& task, const Question& question) {
    const std::scoped_lock turn(m_lockWebviewRequest);
    bool timedOut = false;
    {
        SetPendingQuestion(&question);
        const ScopeExit close([this] { SetPendingQuestion(nullptr); });
        timedOut = SendAndWait(task, question) == WaitEnd::TimedOut;
    }

    // An answer that came at the last moment still counts: the page was told that it had arrived.
    const std::scoped_lock lock(m_lockWebview);
    m_outcome.timedOut = timedOut;
    return std::exchange(m_outcome, {});
}

void WebviewPage::SetPendingQuestion(const Question* question) {
    const std::scoped_lock lock(m_lockWebview);
    m_pPendingQuestion = question;
    m_evtAnswered.Reset();
}

WebviewPage::WaitEnd WebviewPage::SendAndWait(const TwainRestfulTask& task, const Question& question) const {
    if (task.HasTimedOut()) return WaitEnd::TimedOut;
    if (task.IsDeleted() || !task.SendToPage(question.message)) return WaitEnd::Otherwise;

    const HANDLE ends[] = {task.TimeoutEvent().get(), m_evtAnswered.get(), task.EndEvent().get()};
    const DWORD timeoutMs = question.timeoutMs != 0 ? question.timeoutMs : INFINITE;
    const DWORD end = ::WaitForMultipleObjects(std::size(ends), ends, /*bWaitAll=*/FALSE, timeoutMs);
    return end == WAIT_TIMEOUT || end == WAIT_OBJECT_0 ? WaitEnd::TimedOut : WaitEnd::Otherwise;
}

bool WebviewPage::AnswerWithBody(const std::string& id, const UploadFieldList& body) {
    const std::scoped_lock lock(m_lockWebview);
    if (!m_pPendingQuestion || m_pPendingQuestion->id != id) return false;
    m_outcome = {.body = body.GetField(0).content};
    m_evtAnswered.Set();
    return true;
}

void WebviewPage::AnswerSource(Json::Value value) {
    const std::scoped_lock lock(m_lockWebview);
    if (!m_pPendingQuestion || !m_pPendingQuestion->source) return;
    m_outcome = {.value = std::move(value)};
    m_evtAnswered.Set();
}

std::optional<RestRequestPtr> WebviewPage::FindSource(const std::string& id) const {
    const std::scoped_lock lock(m_lockWebview);
    if (!m_pPendingQuestion || m_pPendingQuestion->id != id) return std::nullopt;
    return m_pPendingQuestion->source;
}

bool TwainRestfulTask::SetAppData(const Json::Value& data) {
    State<WebviewPage>().SetAppData(UploadFieldList(data));
    return true;
}
