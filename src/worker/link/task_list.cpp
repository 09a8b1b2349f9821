#include "worker/link/task_list.h"

#include <algorithm>
#include <chrono>

#include "foundation/clock.h"
#include "foundation/wait.h"

namespace {

// Enough for the next page to cross while the one before it is stored.
constexpr size_t kMaxQueuedBytes = 32 * 1024 * 1024;

// Most answers come within this time, for which messages can wait.
constexpr uint32_t kUnpumpedWaitMs = 15;

size_t WeightOf(const Packet& packet) {
    return sizeof packet + packet.payload.size();
}

}  // namespace

bool CPendingTask::Deliver(Packet packet) {
    std::unique_lock lock(m_lock);
    m_heard = true;
    if (m_error != ErrorCode::Success) return false;
    if (packet.header.status == PacketStatus::Received) return true;
    m_queuedBytes += WeightOf(packet);
    m_packets.push_back(std::move(packet));
    ++m_delivered;
    WakeWaiter(std::move(lock));
    return true;
}

void CPendingTask::WakeWaiter(std::unique_lock<std::mutex> lock) {
    const bool isPumping = std::exchange(m_pumping, false);
    ++m_changeCount;
    lock.unlock();
    isPumping ? m_changed->Set() : ::WakeByAddressAll(&m_changeCount);
}

void CPendingTask::WaitBriefly(uint32_t timeoutMs) {
    std::unique_lock lock(m_lock);
    if (!m_packets.empty() || m_error != ErrorCode::Success) return;
    uint32_t seen = m_changeCount;
    lock.unlock();
    ::WaitOnAddress(&m_changeCount, &seen, sizeof seen, timeoutMs);
}

bool CPendingTask::WaitForRoom(uint32_t timeoutMs) {
    std::unique_lock lock(m_lock);
    return m_room.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_queuedBytes < kMaxQueuedBytes || m_error != ErrorCode::Success; });
}

std::optional<Packet> CPendingTask::Await(uint32_t timeoutMs, UINT lastMessage) {
    Deadline deadline(timeoutMs);
    WaitBriefly(std::min(timeoutMs, kUnpumpedWaitMs));
    do {
        const std::scoped_lock lock(m_lock);
        if (!m_packets.empty()) {
            Packet packet = std::move(m_packets.front());
            m_packets.pop_front();
            m_lastTaken = m_delivered - m_packets.size();
            m_queuedBytes -= WeightOf(packet);
            m_room.notify_all();
            return packet;
        }
        m_lastTaken = 0;
        if (m_error != ErrorCode::Success) break;
        if (m_graceMs && *m_graceMs < deadline.RemainingMs()) deadline = Deadline(*m_graceMs);
        if (!m_changed) m_changed.emplace();
        m_pumping = true;
    } while (WaitForObjectPumpingMessagesUpTo(lastMessage, m_changed->get(), deadline.RemainingMs()));
    return std::nullopt;
}

bool CPendingTask::HasHeard() const {
    const std::scoped_lock lock(m_lock);
    return m_heard;
}

bool CPendingTask::Cancel(uint32_t graceMs) {
    std::unique_lock lock(m_lock);
    if (m_graceMs || m_concluded) return false;
    m_graceMs = graceMs;
    m_deliveredBeforeCancel = m_delivered;
    WakeWaiter(std::move(lock));
    return true;
}

bool CPendingTask::Conclude() {
    const std::scoped_lock lock(m_lock);
    m_concluded = true;
    const bool endedBeforeCancel = m_lastTaken != 0 && m_lastTaken <= m_deliveredBeforeCancel;
    return m_graceMs && !endedBeforeCancel;
}

bool CPendingTask::IsCancelled() const {
    const std::scoped_lock lock(m_lock);
    return m_graceMs.has_value();
}

void CPendingTask::SetErrorCode(ErrorCode error) {
    std::unique_lock lock(m_lock);
    if (m_error != ErrorCode::Success) return;
    m_error = error;
    m_room.notify_all();
    WakeWaiter(std::move(lock));
}

ErrorCode CPendingTask::GetErrorCode() const {
    const std::scoped_lock lock(m_lock);
    return m_error;
}

PendingTaskPtr CTaskList::FindLastIf(const auto& matches) const {
    const std::scoped_lock lock(m_lock);
    const auto found =
        std::find_if(m_tasks.rbegin(), m_tasks.rend(), [&](const auto& task) { return matches(task->Request()); });
    return found == m_tasks.rend() ? nullptr : *found;
}

PendingTaskPtr CTaskList::Add(const TaskPackageHeader& request) {
    const std::scoped_lock lock(m_lock);
    if (Find(request)) return nullptr;
    const PendingTaskPtr task = m_tasks.emplace_back(std::make_shared<CPendingTask>(request));
    if (m_closedWith != ErrorCode::Success) task->SetErrorCode(m_closedWith);
    return task;
}

void CTaskList::Remove(const PendingTaskPtr& task) {
    task->SetErrorCode(ErrorCode::UserCancelled);
    const std::scoped_lock lock(m_lock);
    std::erase(m_tasks, task);
}

void CTaskList::Close(ErrorCode error) {
    const std::scoped_lock lock(m_lock);
    m_closedWith = error;
    for (const PendingTaskPtr& task : m_tasks)
        task->SetErrorCode(error);
}

bool CTaskList::CloseSparing(ErrorCode error, bool (*spared)(MemberId)) {
    const std::scoped_lock lock(m_lock);
    m_closedWith = error;
    bool spares = false;
    for (const PendingTaskPtr& task : m_tasks) {
        if (spared(task->Request().task)) {
            spares = true;
        } else {
            task->SetErrorCode(error);
        }
    }
    return spares;
}

PendingTaskPtr CTaskList::Find(const TaskPackageHeader& packet) const {
    return FindLastIf([&](const TaskPackageHeader& request) {
        return request.task == packet.task && request.sequence == packet.sequence;
    });
}

PendingTaskPtr CTaskList::FindLast(bool (*matches)(MemberId)) const {
    return FindLastIf([&](const TaskPackageHeader& request) { return matches(request.task); });
}
