// The EncryptedPageFile: the one form in which image data rests on disk, as cache files and as pages of documents.
//
//     AES-XTS( [u32 payload size][u32 blob size][AES-GCM blob of the payload's first 8 KiB][rest of the payload] )
//
// The blob tells a wrong key from the right one; damage beyond it shows only when the payload is decoded. These
// functions keep no state. Failures are logged and give false or an empty block.
#pragma once

#include <string>

#include "foundation/global_block.h"
#include "imagestore/page_key.h"

// Both work in place: the result is the given block, grown to the file or cut down to the payload.
GlobalBlock EncryptDocument(GlobalBlock payload, const PageKey& key);
GlobalBlock DecryptDocument(GlobalBlock file, const PageKey& key);

// For files that need not outlast the process: a failure may leave no file at `path`.
bool SaveDocumentFile(GlobalBlock payload, const std::string& path, const PageKey& key);

GlobalBlock LoadDocumentFile(const std::string& path, const PageKey& key);
