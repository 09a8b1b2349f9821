// Work that takes long enough for the caller's windows to need their messages meanwhile.
#include "client/browser_add_on_base.h"
#include "foundation/pumping_thread.h"
#include "foundation/scope_exit.h"

bool CBrowserAddOnBase::RunInBackground(MemberId operation, const std::function<ErrorCode()>& body) {
    {
        const std::lock_guard lock(m_lock);
        ++m_backgroundTasks;
    }
    const ScopeExit leave([this] {
        // Under the lock, because whoever is woken may destroy the object.
        const std::lock_guard lock(m_lock);
        --m_backgroundTasks;
        m_backgroundTaskEnded.notify_all();
    });

    OnBeforeOperate(operation);
    ErrorCode code = ErrorCode::Success;
    const auto run = [&] { code = body(); };
    if (!RunPumpingMessages(run)) run();

    OnAfterOperate(operation, code);
    OnAfterOperateEx(operation, code);
    SetErrorCode(code);
    return code == ErrorCode::Success;
}

void CBrowserAddOnBase::ClearBackgroundTasks() {
    std::unique_lock lock(m_lock);
    m_backgroundTaskEnded.wait(lock, [this] { return m_backgroundTasks == 0; });
}
