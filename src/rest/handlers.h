// From a route to the function that serves it. A family of routes is a function that gives its rows, and has a line in
// handlers.cpp:
//
//     RestFamily DocumentRoutes() {
//         static constexpr RestRow kRows[] = {{RouteId::GetDocument, GetDocument}, ...};
//         return kRows;
//     }
//
// Origin, token and the session's state have been checked when a handler runs, and the client's error is clear. What it
// returns is the answer, unless there has been one. An exception that leaves it is answered 400 with its text.
#pragma once

#include <span>

#include "dispatch/command.h"
#include "handlers/token_rights.h"
#include "rest/request.h"

class CTwainClient;
class TwainRestfulTask;

struct RestCall {
    TwainRestfulTask& task;
    CTwainClient& client;
    RestRequest& request;
    const RestRequestPtr& keptRequest;  // the same, for a handler that keeps it
};

// What a request is to its task.
enum class RestScope {
    OneOff,        // its only one: the task is running meanwhile, and then completed
    OpensSession,  // its first: the same, unless the handler calls KeepSession
    InSession,     // a later one, which is refused once the session is deleted
    OnSession,     // one about the session itself, which is served even then
};

enum class RestThread {
    Pool,
    Host,  // for a handler that never waits
};

struct RestRow {
    RouteId route;
    RestReply (*handler)(RestCall&);
    RestScope scope = RestScope::OneOff;
    RestThread thread = RestThread::Pool;
    TokenRight right = nullptr;  // what a token must grant, where the policy requires one
};

using RestFamily = std::span<const RestRow>;

// Null for a route that no task serves.
const RestRow* FindRestRow(RouteId route);

// A message that a session's page sends over its WebSocket. It is handled on the host's thread, and is not answered.
struct SocketMessageRow {
    std::string_view method;
    void (*handler)(TwainRestfulTask&, CommandStruct&);
};

// Null for a message that is none of these.
const SocketMessageRow* FindSocketMessageRow(std::string_view method);

RestFamily ServerRoutes();
RestFamily TokenRoutes();
RestFamily ScannerRoutes();
RestFamily JobRoutes();
RestFamily JobPageRoutes();
RestFamily WebviewRoutes();
SocketMessageRow SourceReadyMessage();
RestFamily DocumentRoutes();
RestFamily MergeJobRoutes();
RestFamily ProcessRoutes();

// Serves the deletion of any session: RestScope::OnSession, on the host's thread. It is answered when the task is gone.
RestReply DeleteSession(RestCall& call);
