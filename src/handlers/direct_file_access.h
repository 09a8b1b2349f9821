// Files that a page names for reading or writing as raw bytes, without the user picking them. These rules come on top
// of the client's file gate.
#pragma once

#include <optional>
#include <string>

#include "dispatch/answer.h"

class TwainTask;

// Only for a page, and only where the configuration both asks for it and names an origin.
bool IsDirectFileAccessAllowed(const TwainTask& task);

// To a page that is not allowed, the feature does not exist.
Answer RefuseDirectFileAccess();

// CheckWritePath's refusal, as an answer. The path is what GetCanonicalPath gave, and is the one to write to
// afterwards.
std::optional<Answer> CheckDownloadPath(const std::string& canonicalPath);
