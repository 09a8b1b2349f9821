// Shapes of answers that several families of commands share.
#pragma once

#include <span>
#include <string>

#include "dispatch/answer.h"
#include "foundation/bytes.h"

// The texts, even when there are none, with the client's code and text, even when that is success.
Answer CreateStatusAnswer(std::span<const std::string> texts = {});

// The value with the client's error. The payload may be false; the type counts only when it is not.
Answer CreatePayloadAnswer(Json::Value value, GlobalBlock payload, std::string contentType = {});

// Whether there are bytes, and those as the payload.
Answer CreateBytesAnswer(GlobalBlock bytes);

// 32 upper-case hexadecimal digits.
std::string GetMD5String(ByteView bytes);

// "MD5;size", against which a page checks what it has received.
std::string DescribeOutput(ByteView bytes);
