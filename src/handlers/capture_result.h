// The command "setCaptureResult", with which a webview's page hands the images that its user chose to the REST client
// that opened it: [{"content": a file in Base64, "metadata"}, ...]. Unless every item can be encoded, none is handed
// on.
#pragma once

#include "dispatch/command_map.h"

Answer SetCaptureResult(CommandCall& call);
