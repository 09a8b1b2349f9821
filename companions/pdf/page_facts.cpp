/*
 * Turns page entries read through qpdf into values that are always usable, with a fallback where
 * an entry is missing or malformed. Boxes pass through BoxEntry, which orders their corners, and
 * CropBox cuts the result to the media box. ShownSize builds on that box, then applies the
 * rotation and the user unit.
 */
#include "pdf/page_facts.h"

#include <algorithm>
#include <optional>

#include <corvantis/pdf.h>

#include "pdf/streams.h"
#include "raster/barrier.h"

namespace pdf {
namespace {

const Box kLetterPaper(0, 0, 612, 792);

std::optional<Box> IfNotEmpty(const Box& box) {
    return box.llx < box.urx && box.lly < box.ury ? std::optional(box) : std::nullopt;
}

// Looks through the parent nodes of the page tree too, where qpdf finds inheritable entries. The
// corners may come in either order: [612 792 0 0] gives 0, 0, 612, 792. A box without area counts
// as missing.
std::optional<Box> BoxEntry(Page& page, const std::string& key) {
    QPDFObjectHandle entry = page.getAttribute(key, /*copy_if_shared=*/false);
    if (!entry.isRectangle()) return std::nullopt;
    const Box box = entry.getArrayAsRectangle();
    return IfNotEmpty({std::min(box.llx, box.urx), std::min(box.lly, box.ury), std::max(box.llx, box.urx),
                       std::max(box.lly, box.ury)});
}

}  // namespace

Page PageAt(QPDF& document, int64_t index) {
    const std::vector<QPDFObjectHandle>& pages = document.getAllPages();
    if (index < 0 || index >= std::ssize(pages)) {
        throw ModuleError(PDFCORE_NO_SUCH_PAGE, "there is no page " + std::to_string(index));
    }
    return pages[static_cast<size_t>(index)];
}

Box CropBox(Page page) {
    const Box media = BoxEntry(page, "/MediaBox").value_or(kLetterPaper);
    const Box crop = BoxEntry(page, "/CropBox").value_or(media);
    // A crop box that lies wholly outside the media box leaves an empty overlap, and the media box
    // stands in.
    return IfNotEmpty({std::max(crop.llx, media.llx), std::max(crop.lly, media.lly), std::min(crop.urx, media.urx),
                       std::min(crop.ury, media.ury)})
        .value_or(media);
}

int QuarterTurns(Page page) {
    QPDFObjectHandle rotation = page.getAttribute("/Rotate", /*copy_if_shared=*/false);
    return rotation.isInteger() ? QuarterTurnsOf(rotation.getIntValue()) : 0;
}

int QuarterTurnsOf(int64_t degrees) {
    if (degrees % kQuarterTurn != 0) return 0;
    // The remainder of a negative number is negative in C++, hence the added full turn: -90
    // becomes 270 and gives 3, while 450 becomes 90 and gives 1.
    return static_cast<int>((degrees % kFullTurn + kFullTurn) % kFullTurn / kQuarterTurn);
}

double UserUnit(Page page) {
    // Read from the page's own dictionary, as this entry is not inherited.
    QPDFObjectHandle unit = Entry(page.getObjectHandle(), "/UserUnit");
    return unit.isNumber() && unit.getNumericValue() > 0 ? unit.getNumericValue() : 1;
}

Size ShownSize(Page page) {
    Size size = SizeOf(CropBox(page));
    if (QuarterTurns(page) % 2 != 0) std::swap(size.width, size.height);
    const double unit = UserUnit(page);
    return {size.width * unit, size.height * unit};
}

std::vector<QPDFObjectHandle> Annotations(Page page) {
    return Items(Entry(page.getObjectHandle(), "/Annots"));
}

}  // namespace pdf
