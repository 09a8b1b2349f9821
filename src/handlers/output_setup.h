// The output setup that the converting commands take: {"pdfSetup", "tiffSetup", "responseContentType"}. A setup that is
// there replaces all of the client's settings of its kind, and they stay so. A value that is refused changes nothing.
#pragma once

#include <json/forwards.h>

#include <string>

#include "dispatch/command_map.h"

// Gives the content type, empty when the setup names none.
std::string ApplyOutputSettings(CommandCall& call, const Json::Value& setup);
