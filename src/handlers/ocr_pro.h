// The commands of the OCR Pro module. Their answers are the module's own JSON, or for a failure on the way to it
// {"request", "code", "message", "errorList"}, in place of the usual form.
#pragma once

#include "dispatch/command_map.h"

// The request is the first parameter, and names images of the list or files.
Answer OCRProRecognize(CommandCall& call);
// The request is the body, and goes to the module as it is.
Answer RecognizeBody(CommandCall& call);
