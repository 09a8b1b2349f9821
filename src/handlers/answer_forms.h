// Shapes of answers that several families of commands share.
#pragma once

#include <span>
#include <string>

#include "dispatch/answer.h"
#include "foundation/bytes.h"

// The texts, even when there are none, with the client's code and text, even when that is success.
Answer CreateStatusAnswer(std::span<const std::string> texts);

// Whether there are bytes, and those as the payload.
Answer CreateBytesAnswer(GlobalBlock bytes);

// Logs the wrong type of a parameter that ParameterReader cannot judge, and answers it.
Answer RefuseParameterType(Json::Value value = false);

// 32 upper-case hexadecimal digits.
std::string GetMD5String(ByteView bytes);

// "MD5;size", against which a page checks what it has received.
std::string DescribeOutput(ByteView bytes);
