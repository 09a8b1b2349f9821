// The threads on which connections call into the library. A call may block for as long as a command takes, so none
// runs on a thread that serves sockets.
//
// Every origin has a share of the threads: a page whose calls all block holds up its own later calls and nobody else's.
// Threads are made when calls wait for one, up to a bound, and end after a while without work, so that a crowd that
// has left leaves none behind. A brief call, such as the reading of a small file, starts a thread only when every
// thread there is runs a call that may block: a crowd's burst of them waits its turn on the threads that are there, in
// place of making a thread for each that comes before the last one is free. The destructor runs the calls that wait
// and joins every thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class CCallPool {
public:
    using Call = std::function<void()>;
    enum class Length { MayBlock, Brief };

    CCallPool(size_t maxThreads, size_t maxPerOrigin, std::chrono::milliseconds idleThreadLife);
    CCallPool(const CCallPool&) = delete;
    CCallPool& operator=(const CCallPool&) = delete;
    ~CCallPool();

    // Calls of one origin start in the order given. The call must not throw.
    void Run(const std::string& origin, Call call, Length length = Length::MayBlock);

    size_t ThreadCount() const;

private:
    struct SCall {
        Call call;
        Length length;
    };
    struct SOrigin {
        std::deque<SCall> waiting;
        size_t running = 0;
        bool hasTurn = false;
    };
    using Origin = std::map<std::string, SOrigin>::iterator;
    using Thread = std::list<std::jthread>::iterator;

    size_t CanStart(const SOrigin& origin) const;
    void Change(Origin origin, auto change);
    void Work(Thread self);

    const size_t m_maxThreads;
    const size_t m_maxPerOrigin;
    const std::chrono::milliseconds m_idleThreadLife;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    std::map<std::string, SOrigin> m_origins;
    std::deque<Origin> m_turns;  // the origins that have a call that may start, each once
    size_t m_startable = 0;      // calls that may start now
    size_t m_idle = 0;
    size_t m_mayBlock = 0;  // running calls that may block
    std::list<std::jthread> m_threads;
    std::list<std::jthread> m_ended;  // joined when the next thread is made
    bool m_stopping = false;
};
