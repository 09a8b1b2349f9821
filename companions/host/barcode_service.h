// The host's module "kaz", through which the REST API reads barcodes. It works with the library's barcode module.
#pragma once

#include <corvantis/host.h>

#include <string>

// Fetches the image whose URL is the request's second parameter. Gives {"textResults": [...]}, or {"exception",
// "description"}. The request's settings are not heeded: every symbology is looked for, in the whole image.
std::string AnswerBarcodeRequest(const HostModuleRequest& request);
