// A registry in a fresh home, with commands of the test's own, and peers that record what the host would send them.
#pragma once

#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "client/twain_client.h"
#include "dispatch/client_registry.h"
#include "dispatch/command_rows.h"
#include "dispatch/http_router.h"
#include "foundation/json.h"
#include "support/json_of.h"
#include "support/patience.h"
#include "support/service_home.h"

// Hands items from the threads of the code under test to the test's own, in the order they were
// put in.
template <class T>
class Mailbox {
public:
    void Put(T item) {
        const std::scoped_lock lock(m_lock);
        m_items.push_back(std::move(item));
        m_changed.notify_all();
    }

    T Take() {
        std::unique_lock lock(m_lock);
        // The predicate is checked before waiting, so an item that came early is not missed. After
        // kPatienceMs the exception fails the test, where an endless wait would hang the whole
        // run.
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(kPatienceMs), [&] { return !m_items.empty(); })) {
            throw std::runtime_error("nothing came");
        }
        T item = std::move(m_items.front());
        m_items.pop_front();
        return item;
    }

    // Tells only of this moment; an item may arrive right after.
    bool IsEmpty() {
        const std::scoped_lock lock(m_lock);
        return m_items.empty();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<T> m_items;
};

// Keeps copies, since the sender's buffers need not outlive the call. The text is parsed anew at
// each access, and a member that is absent reads as null.
struct Sent {
    std::string text;
    std::string data;
    std::string headers;

    Json::Value operator[](const char* member) const { return JsonOf(text)[member]; }
    std::string Result() const { return SerializeJson((*this)["result"]); }
};

// The connection carries the address of this object as its context, through which the static Send
// finds its mailbox. A Peer must therefore stay where it was built and outlive whatever sends to
// it.
class Peer : public Mailbox<Sent> {
public:
    HostConnection connection{.connectionId = 1,
                              .hostContext = reinterpret_cast<uint64_t>(this),
                              .send = &Send,
                              .isWebSocket = true,
                              .browserType = 1,
                              .origin = "http://site.test"};

private:
    static int Send(uint32_t, uint64_t peer, const char* text, const void* data, uint32_t size, const char* headers) {
        reinterpret_cast<Peer*>(peer)->Put(
            {text, std::string(static_cast<const char*>(data), size), headers ? headers : ""});
        return kSent;
    }
};

class DispatchTest : public testing::Test {
protected:
    DispatchTest() { http.connection.isWebSocket = false; }

    // The order matters: commands that stand at `proceed` must be let go first, or the registry
    // could wait for them without end. The registry then goes while the peers, the rows and the
    // home still exist.
    ~DispatchTest() override {
        proceed.Set();
        registry.reset();
    }

    // Each step builds on the one before: the command map is made from `rows` and the registry
    // from the map, so `rows` must stay unchanged afterwards.
    void Start(std::vector<CommandRow> ownRows, IRestFront* rest = nullptr) {
        rows = std::move(ownRows);
        commands.emplace(std::vector<CommandFamily>{rows});
        registry.emplace(*commands, rest);
    }

    // Reports its first parameter to `started`, and answers once `proceed` is set.
    CommandRow Blocking(std::string_view name) {
        return Method(name, [this](CTwainClient&, std::optional<std::string> tag) {
            // Signals before it waits, so a test that has taken the tag knows that the command is
            // running and not just queued.
            started.Put(tag.value_or(""));
            proceed.Wait();
            return tag;
        });
    }

    // Passes the connection as it is now, so a test may change its socket between two commands.
    int32_t Send(std::string_view text) {
        return registry->DispatchWebSocketCommand(JsonCommand(text), {.connection = page.connection});
    }

    // The parameters go in as raw JSON and must be a valid value, such as [] or ["x"], while the
    // id is put in quotes.
    static std::string Request(const std::string& method, const std::string& parameters = "[]",
                               const std::string& id = "1") {
        return R"({"id":")" + id + R"(","method":")" + method + R"(","parameter":)" + parameters + "}";
    }

    void Post(const std::string& method, const std::string& parameters = "[]", const std::string& id = "1") {
        Send(Request(method, parameters, id));
    }

    // Returns the next message to the page, which is the answer only if no event or older answer
    // comes before it.
    Sent Call(const std::string& method, const std::string& parameters = "[]") {
        Post(method, parameters);
        return page.Take();
    }

    int32_t Fetch(std::string_view url, std::string_view content = {}) {
        return DistributeHttpRequest(*registry, http.connection, url, content);
    }

    ServiceHome home;
    Peer page;
    Peer http;
    Mailbox<std::string> started;
    // Once set it stays set, so it frees all the commands that wait and those that come later.
    const Event proceed{Event::Kind::ManualReset};
    std::vector<CommandRow> rows;
    std::optional<TwainTaskCommandMap> commands;
    std::optional<VirtualTWAINClient> registry;
};
