// A thread's get-message hook, through which listeners see each message as it leaves the queue, in whatever loop.
// All of a thread's listeners share one hook, which stays installed for as long as any of them holds it.
#pragma once

#include <memory>

#include "foundation/events.h"
#include "foundation/handles.h"

class MessageHook {
public:
    // Null when the system refuses a hook, with its reason as the thread's last error.
    static std::shared_ptr<MessageHook> OfThisThread();

    HHOOK Handle() const { return m_handle.get(); }

    // A listener sets the flag to keep the message from being dispatched.
    events::event<MSG&, bool&> onMessage;

private:
    static LRESULT CALLBACK Procedure(int code, WPARAM removal, LPARAM message);

    UniqueResource<HHOOK, ::UnhookWindowsHookEx> m_handle;
};
