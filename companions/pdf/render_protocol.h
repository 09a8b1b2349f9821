// What the PDF module and its rendering program say to each other, on the program's standard input and output.
//
//   module:  RenderDocument, the password, the PDF's bytes
//   module:  RenderRequest                                               } once for each page
//   program: the rows of a DIB of the requested size, into the section;  }
//            then the request's page number, on its output               }
//
// The rows cross in a section of memory that the module makes and hands to the program, because a pipe carries a
// page's pixels many times slower. The program ends when its input does, and at once when anything fails. It
// describes nothing that it sends, so the module has no answer to parse and no size to trust: a page number that is
// not the one asked for is a failure.
#pragma once

#include <cstdint>

namespace pdf {

struct RenderDocument {
    uint64_t passwordSize = 0;
    uint64_t documentSize = 0;
};
static_assert(sizeof(RenderDocument) == 16);

// The page's crop box, upright, scaled to fill width x height pixels.
struct RenderRequest {
    int32_t page = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitsPerPixel = 0;  // 8 (grey) or 24
    uint16_t withAnnotations = 0;
    // The program's handle of a section that the rows fill from its start, bottom row first, each padded to 4 bytes.
    // A handle other than the one of the request before replaces that one, which the program closes.
    uint64_t section = 0;
};
static_assert(sizeof(RenderRequest) == 24);

// Pipes are fastest with transfers of this size.
constexpr uint32_t kRenderTransferSize = 64 * 1024;

}  // namespace pdf
