// A command, and the message that brought it. A message is used by one thread at a time, and is moved along its way.
#pragma once

#include <json/value.h>

#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "dispatch/host_connection.h"
#include "foundation/global_block.h"

struct CommandStruct {
    std::string method = {};  // the name of a method, a property or an event
    std::vector<Json::Value> parameters = {};
    // "parameter" was an object. Its members count, but stand here as nulls, and ParameterReader accepts none of them.
    bool parametersMistyped = false;
    std::string cmdId = {};   // the page's tag, which its answer repeats
    std::string ipFrom = {};  // the caller's address, when the connection was forwarded
    // False makes a scan, load or save synchronous: the events that it causes are held back or dropped.
    bool eventsAllowed = true;
    GlobalBlock body = {};      // false when none came; a handler may move it out
    bool bodyIsBase64 = false;  // it came as the text of an HTTP request
    HostFunctions host = {};
};

struct ProtocolParam {
    HostConnection connection = {};
    CommandStruct command = {};
    std::string token = {};     // the access token in the query of an HTTP request
    std::any restRequest = {};  // what the REST front made of a request that it let through
    int32_t sequence = 0;       // the command's number within its task
    uint32_t receivedTicks = 0;
};
