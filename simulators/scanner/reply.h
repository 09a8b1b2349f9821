// How the scanner answers: return codes, memory and numbers.
#pragma once

#include <corvantis/twain.h>

#include <vector>

#include "foundation/bytes.h"

struct SReply {
    TW_UINT16 returnCode = TWRC_SUCCESS;
    TW_UINT16 condition = TWCC_SUCCESS;
};

inline constexpr SReply kSuccess = {};

constexpr SReply Failure(TW_UINT16 condition) {
    return {TWRC_FAILURE, condition};
}

// A copy in movable global memory, for the application to free.
TW_HANDLE HandOver(ByteView bytes);

// A copy of all that the application's block holds.
std::vector<uint8_t> CopyBlock(TW_HANDLE handle);

TW_FIX32 ToFix32(double value);
double FromFix32(TW_FIX32 value);
