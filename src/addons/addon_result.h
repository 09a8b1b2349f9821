#pragma once

#include "foundation/error_code.h"

// What an operation of an add-on front made, or why it made nothing. The code may be a module's own, without a name.
template <class T>
struct AddOnResult {
    ErrorCode code = ErrorCode::Success;
    T value{};

    explicit operator bool() const { return code == ErrorCode::Success; }
};
