// Reading the streams of a PDF that nobody vouches for: a few bytes of one may unpack to gigabytes.
#pragma once

#include <optional>
#include <string>

#include <qpdf/QPDFObjectHandle.hh>

namespace pdf {

// The stream's data with its general-purpose filters undone; nothing when that fails or gives more than `limit` bytes.
std::optional<std::string> ReadStream(QPDFObjectHandle stream, size_t limit);

// The entry of a dictionary; null when there is none, and when `dictionary` is something else.
QPDFObjectHandle Entry(QPDFObjectHandle dictionary, const std::string& key);

// The items of an array, none for null, and else the object itself: many entries take either form.
std::vector<QPDFObjectHandle> Items(QPDFObjectHandle object);

}  // namespace pdf
