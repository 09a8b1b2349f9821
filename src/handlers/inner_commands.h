// For commands that are made of other commands. An inner command runs at once, on the same thread and past the queues.
// Its answer is not sent, and the error that it leaves is the client's.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "dispatch/command_map.h"

// A scan is refused while one is under way, as its queue would have refused it, and with InvalidValue inside another
// scan of the client on this thread, such as among the options of "AcquireImage": nothing of it runs.
Answer RunCommandByName(CommandCall& call, std::string method, std::vector<Json::Value> parameters = {});

// An array gives its elements, and any other value itself.
std::vector<Json::Value> SpreadParameters(const Json::Value& value);
