// A client that drives the virtual scanner in this process, until it is told that its worker does the work.
#pragma once

#include "client/twain_client.h"

class LocalClient : public CTwainClient {
public:
    RouteResult route = RouteResult::RunHere;

private:
    RouteResult DoOperationInNewProcess(MemberId, bool) override { return route; }
    bool HasWorker() const override { return false; }
};
