#pragma once

#include <json/value.h>

#include <string>
#include <string_view>

#include "foundation/json.h"

// The value of a JSON text of any kind, a bare number or string too. Throws for one that is not well formed.
inline Json::Value JsonOf(std::string_view text) {
    return ParseJsonStrict('[' + std::string(text) + ']').value()[0];
}
