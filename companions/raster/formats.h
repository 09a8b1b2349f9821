// Tells the format of an image file by its first bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "raster/byte_store.h"

// The first bytes of a file, enough to tell its format; zeros where it is shorter.
std::string ReadSignature(const ByteStore& store);

bool IsTiffSignature(std::string_view signature);

// The decoder of a format that holds a single image; null for TIFF and for what is no image.
using Decoder = NewDib (*)(ByteView file);
Decoder FindDecoder(std::string_view signature);

// Decodes the pages of a file in any of these formats, one at a time. Failures throw.
void ForEachPage(ByteView file, const std::function<void(const DibView& page)>& visit);
// The first page alone, as a load that keeps only that one gives it. Failures throw; a TIFF without pages too.
NewDib DecodeFirstPage(ByteView file);
