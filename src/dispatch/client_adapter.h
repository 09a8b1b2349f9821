// One client as the registry holds it: its task, published for as long as this lives, and its lifetime. Destroying it
// withdraws the task and waits for its work. Any thread may call.
#pragma once

#include <memory>
#include <mutex>

#include "dispatch/client_lifetime.h"
#include "dispatch/twain_task.h"
#include "foundation/published.h"

class VirtualTWAINAdapter {
public:
    // A call into the client, during which it is neither closed nor released. It begins under the registry's lock.
    class Use {
    public:
        explicit Use(VirtualTWAINAdapter& adapter);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        VirtualTWAINAdapter* operator->() const { return &m_adapter; }

    private:
        VirtualTWAINAdapter& m_adapter;
    };

    explicit VirtualTWAINAdapter(std::unique_ptr<TwainTask> task);
    ~VirtualTWAINAdapter();

    TwainTask& Task() const { return *m_pTask; }

    bool AcceptCommand(ProtocolParam message);
    void OnSocketClosed(uint32_t socket);

    // In two steps: the first runs the task's housekeeping, and the second is quick enough for the registry's lock.
    ClientLifetime::Circumstances Tick();
    ClientLifetime::Verdict Review(ClientLifetime::Circumstances circumstances);

    // Does nothing to a client that has come to life again since the verdict.
    void ReleaseDevices();

private:
    const Published<TwainTask> m_pTask;
    std::mutex m_releaseLock;  // held while the devices are released; taken before m_lock
    std::mutex m_lock;
    ClientLifetime m_lifetime;
};
