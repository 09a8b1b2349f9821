// The record of the calls that the scanner received, one a line, in virtual-scanner.log.
#pragma once

#include "reply.h"

// "CAPABILITY SET 0x0101", written before the call is served, so that a call that hangs is there too.
void TraceCall(TW_UINT16 dat, TW_UINT16 msg, const void* data);
// "! condition 11", for a call that failed.
void TraceFailure(TW_UINT16 condition);
