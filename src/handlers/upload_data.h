// Images that the host serves for an upload. They wait in the upload folder, enciphered under a key that only the host
// is told; deleting the file is the host's business.
#pragma once

#include <string>

#include "dispatch/command_map.h"
#include "foundation/image_file_type.h"

struct UploadDataRequest {
    std::string hostText1;  // these two go to the host as they are
    std::string hostText2;
    ImageFileType type;
    std::string indexList;
};

// Answers whether the data is there, and the id under which the host knows it.
Answer PublishUploadData(CommandCall& call, const UploadDataRequest& request);
