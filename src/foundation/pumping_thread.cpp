#include "foundation/pumping_thread.h"

#include <exception>
#include <system_error>
#include <thread>

#include "foundation/handles.h"
#include "foundation/wait.h"

bool RunPumpingMessages(const std::function<void()>& work) {
    const Event done;
    if (!done) return false;

    std::exception_ptr failure;
    std::jthread thread;
    try {
        thread = std::jthread([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            done.Set();
        });
    } catch (const std::system_error&) {
        return false;
    }

    WaitForObjectPumpingMessages(done.get());
    thread.join();
    if (failure) std::rethrow_exception(failure);
    return true;
}
