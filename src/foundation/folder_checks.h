// Checks of a destination folder whose failures are shown to the user as texts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The message of a failure; nothing on success.
using FailureText = std::optional<std::string>;

// Tries to create a file in the folder.
[[nodiscard]] FailureText TestFolderWritable(std::string_view folder);

// Runs `extract` when the package exists and the destination is a writable folder. The process's current directory is
// put back afterwards.
[[nodiscard]] FailureText CheckAndExtractZip(std::string_view zipPath, std::string_view destFolder,
                                             const std::function<FailureText()>& extract);
