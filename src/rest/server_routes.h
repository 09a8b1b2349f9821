// What the routes that control the service share with others.
#pragma once

#include <json/forwards.h>

class CTwainClient;

// Applies the body's "logLevel", if it has one: 0 is off, 1 is on, and 30 or more is a mask. False for any other value.
bool SetLogLevelFromJson(CTwainClient& client, const Json::Value& body);
