#include "dispatch/client_adapter.h"

#include "dispatch/step_log.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "foundation/win32.h"

namespace {

// The time for which the machine has been awake.
int64_t NowMs() {
    constexpr int64_t kTicksPerMs = 10'000;
    ULONGLONG ticks = 0;
    ::QueryUnbiasedInterruptTime(&ticks);
    return static_cast<int64_t>(ticks) / kTicksPerMs;
}

}  // namespace

VirtualTWAINAdapter::Use::Use(VirtualTWAINAdapter& adapter) : m_adapter(adapter) {
    const std::scoped_lock lock(adapter.m_lock);
    adapter.m_lifetime.AddUse();
}

VirtualTWAINAdapter::Use::~Use() {
    const std::scoped_lock lock(m_adapter.m_lock);
    m_adapter.m_lifetime.EndUse(NowMs());
}

VirtualTWAINAdapter::VirtualTWAINAdapter(std::unique_ptr<TwainTask> task) : m_pTask(std::move(task)) {
    LogDebug("New twain client created. id = [%s]", m_pTask->GetId().c_str());
}

VirtualTWAINAdapter::~VirtualTWAINAdapter() {
    LogDebug("~VirtualTWAINAdapter: id = [%s], wsi = %u.", m_pTask->GetId().c_str(), m_pTask->GetEventChannel().socket);
}

bool VirtualTWAINAdapter::AcceptCommand(ProtocolParam message) {
    LogStep("Command accept by twain client [%s]!", m_pTask->GetId().c_str());
    // A release that has begun must end first, or it would send away the workers that this command starts.
    { const std::scoped_lock afterRelease(m_releaseLock); }

    const bool handshake = StringEquals(message.command.method, "ActiveUI", Case::Insensitive);
    const bool dispose = StringEquals(message.command.method, "dispose", Case::Insensitive);
    // A REST session ends by its own rules: kept alive by a handshake, it could never be deleted.
    const bool isPage = m_pTask->GetKind() == TaskKind::Page;
    const bool changesLifetime = isPage && (handshake || dispose) && m_pTask->AdmitsOrigin(message.connection.origin);
    const bool accepted = m_pTask->HandleCommand(std::move(message));
    if (!changesLifetime) return accepted;

    // Only now that the task has the new socket: the close of the old one can no longer undo this.
    const std::scoped_lock lock(m_lock);
    if (dispose) {
        m_lifetime.OnDispose();
        LogDebug("set deleted flag, the client will be closed later");
    } else if (m_lifetime.OnHandshake()) {
        LogDebug("client %s reconnected.", m_pTask->GetId().c_str());
    }
    return accepted;
}

void VirtualTWAINAdapter::OnSocketClosed(uint32_t socket) {
    const std::scoped_lock lock(m_lock);
    if (!m_pTask->OnSocketClosed(socket)) return;
    LogDebug("twain client [%s] try to close websocket!", m_pTask->GetId().c_str());
    m_lifetime.OnPageGone(NowMs());
    LogDebug("Client will be auto closed later, id = [%s], wsi = [%u].", m_pTask->GetId().c_str(), socket);
}

ClientLifetime::Circumstances VirtualTWAINAdapter::Tick() {
    const bool hasWork = m_pTask->TickQueues();
    return {.closeTimeout = m_pTask->GetCloseTimeout(), .hasWork = hasWork};
}

ClientLifetime::Verdict VirtualTWAINAdapter::Review(ClientLifetime::Circumstances circumstances) {
    const std::scoped_lock lock(m_lock);
    circumstances.now = NowMs();
    return m_lifetime.Review(circumstances);
}

void VirtualTWAINAdapter::ReleaseDevices() {
    const std::scoped_lock releasing(m_releaseLock);
    std::unique_lock lock(m_lock);
    const bool stillDue = m_lifetime.AwaitsRelease();
    lock.unlock();

    LogDebug("Client time to free [%s]", m_pTask->GetId().c_str());
    if (stillDue && m_pTask->ReleaseIfIdle()) return;
    lock.lock();
    m_lifetime.OnReleaseFailed(NowMs());
}
