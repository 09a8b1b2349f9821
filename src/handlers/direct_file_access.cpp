#include "handlers/direct_file_access.h"

#include "dispatch/twain_task.h"
#include "service/settings.h"
#include "service/write_rule.h"

bool IsDirectFileAccessAllowed(const TwainTask& task) {
    return task.GetKind() == TaskKind::Page && IsAllowAccessLocalFileDirectly() && !GetConfigAllowOrigin().empty();
}

Answer RefuseDirectFileAccess() {
    return CreateFailure("", ErrorCode::MethodNotFound);
}

std::optional<Answer> CheckDownloadPath(const std::string& canonicalPath) {
    const ErrorCode refusal = CheckWritePath(canonicalPath);
    if (refusal == ErrorCode::Success) return std::nullopt;
    return CreateFailure(false, refusal);
}
