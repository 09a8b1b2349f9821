#include "dispatch/command_rows.h"

#include "foundation/constants.h"
#include "foundation/log.h"

Answer CommandRows::RefusePropertyValue(Json::Value setAnswer) {
    LogDebug("%s", setAnswer.isString() ? ErrorMessageConstants::kInvalidParameterType : "Invalid parameter.");
    return CreateTypeError(std::move(setAnswer));
}
