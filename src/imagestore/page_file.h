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

GlobalBlock EncryptDocument(ByteView payload, const PageKey& key);

// Deciphers in place: the result is `file`, cut down to its payload.
GlobalBlock DecryptDocument(GlobalBlock file, const PageKey& key);

// For files that need not outlast the process: a failure may leave no file at `path`.
bool SaveDocumentFile(ByteView payload, const std::string& path, const PageKey& key);

GlobalBlock LoadDocumentFile(const std::string& path, const PageKey& key);
