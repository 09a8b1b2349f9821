// Makes sure that the predictor and its data are the files that were shipped. The manifest beside the library lists
// them with their digests; it is genuine by its signature, or by a digest that is built in. Nothing here throws or
// records an error code: the reasons are in the Debug log.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "service/maker_identity.h"

// From a name below the OCR folder to the file's SHA-512 in lower-case hexadecimal.
using OcrFileHashes = std::map<std::string, std::string>;

// What the manifest lists; nothing unless it is genuine.
std::optional<OcrFileHashes> VerifyOcrModuleFiles(std::string_view expectedDigest = MakerOcrManifestDigest());

// The whole check. A listed file that has another digest is deleted, so that nothing can load it; so is a predictor
// that lacks the maker's signature, when the settings ask for that.
bool VerifyOcrModule();

// VerifyOcrModule, until it has succeeded once in this process. Any thread may call.
bool EnsureOcrModuleVerified();
