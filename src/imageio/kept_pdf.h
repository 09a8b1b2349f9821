// Kept copies of loaded PDFs, from which a save copies the pages that were not changed. A copy is a file in the PDF
// temp folder that holds only ciphertext; its key follows from its name and is stored nowhere. The image list deletes
// it with the last image that came from it.
#pragma once

#include <optional>
#include <string>

#include "foundation/global_block.h"

// Gives the path of the new copy. Failures are logged.
std::optional<std::string> SaveTempPdfFile(ByteView pdf);
// A false block when it cannot be read, or the path is not that of a copy.
GlobalBlock LoadTempPdfFile(const std::string& path);

// The load-source information of another process, without every "source" that is not a copy: we would delete the file.
std::string WithoutForeignSources(const std::string& loadSourceInfo);
