#include "dispatch/parameters.h"

#include "foundation/constants.h"
#include "foundation/log.h"

Answer RefuseParameterType(Json::Value value) {
    LogDebug("%s", ErrorMessageConstants::kInvalidParameterType);
    return CreateTypeError(std::move(value));
}

Answer RefuseParameterCount() {
    Log(LogLevel::Error, "Invalidate parameter count. ");
    return CreateCountError();
}

ParameterReader::ParameterReader(const CommandStruct& command, size_t minimum, size_t maximum)
    : m_command(command), m_minimum(minimum), m_wrongCount(Count() < minimum || Count() > maximum) {}

Answer ParameterReader::Refusal(Json::Value value) const {
    if (!m_wrongCount) return RefuseParameterType(std::move(value));
    Log(LogLevel::Error, "Invalidate parameter count. Need %zu parameter, %zu parameter actually.", m_minimum, Count());
    return CreateCountError(std::move(value));
}
