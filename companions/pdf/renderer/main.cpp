// Draws PDF pages with Poppler for the PDF module (see render_protocol.h). It is a program of its own because Poppler
// is under the GPL, and because a hostile document may then crash or stall nothing else.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <Annot.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <splash/SplashBitmap.h>

#include "foundation/handles.h"
#include "pdf/render_protocol.h"
#include "pdf/renderer/standard_fonts.h"

namespace {

constexpr double kPointsPerInch = 72;
constexpr int kDibRowAlignment = 4;
constexpr int kGreyDepth = 8;

bool Receive(void* data, size_t size) {
    return std::fread(data, 1, size, stdin) == size;
}

bool IsFormField(Annot* annotation, void*) {
    return annotation->getType() == Annot::typeWidget;
}

// The section into which the module last asked for rows, which this program owns once it is named. Each page maps
// only as much of it as its rows fill, so that a section smaller than they are fails to map rather than be written
// past.
class RowSection {
public:
    bool Write(const SplashBitmap& bitmap, const pdf::RenderRequest& request) {
        if (bitmap.getWidth() != request.width || bitmap.getHeight() != request.height) return false;
        const auto section = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(request.section));
        if (section != m_section.get()) m_section.reset(section);
        const size_t stride = static_cast<size_t>(bitmap.getRowSize());
        const size_t height = static_cast<size_t>(request.height);
        UniqueMappedView view(::MapViewOfFile(m_section.get(), FILE_MAP_WRITE, 0, 0, stride * height));
        if (!view) return false;
        // A DIB is stored bottom-up.
        auto* rows = static_cast<uint8_t*>(view.get());
        for (size_t row = height; row-- > 0; rows += stride) {
            std::memcpy(rows, bitmap.getDataPtr() + row * stride, stride);
        }
        return ::UnmapViewOfFile(view.release()) != FALSE;
    }

private:
    UniqueHandle m_section;
};

// Draws the pages of one document. Each depth keeps its output device from page to page, so that fonts and their
// glyphs are loaded once for the document.
class PageRenderer {
public:
    explicit PageRenderer(PDFDoc& document) : m_document(document) {}

    bool Render(const pdf::RenderRequest& request) {
        const int number = request.page + 1;
        if (number < 1 || number > m_document.getNumPages() || !m_document.getPage(number)) return false;

        double width = m_document.getPageCropWidth(number);
        double height = m_document.getPageCropHeight(number);
        if (m_document.getPageRotate(number) % 180 != 0) std::swap(width, height);
        if (!(width > 0 && height > 0)) return false;

        SplashOutputDev& output = OutputOf(request.bitsPerPixel == kGreyDepth ? splashModeMono8 : splashModeBGR8);
        m_document.displayPage(&output, number, request.width * kPointsPerInch / width,
                               request.height * kPointsPerInch / height, /*rotate=*/0, /*useMediaBox=*/false,
                               /*crop=*/true, /*printing=*/false, nullptr, nullptr,
                               request.withAnnotations ? nullptr : IsFormField);
        if (!m_section.Write(*output.getBitmap(), request)) return false;
        return std::fwrite(&request.page, sizeof request.page, 1, stdout) == 1 && std::fflush(stdout) == 0;
    }

private:
    SplashOutputDev& OutputOf(SplashColorMode mode) {
        std::unique_ptr<SplashOutputDev>& output = mode == splashModeMono8 ? m_grey : m_colour;
        if (!output) {
            SplashColor paper = {0xFF, 0xFF, 0xFF};
            output = std::make_unique<SplashOutputDev>(mode, kDibRowAlignment, /*reverseVideoA=*/false, paper);
            output->startDoc(&m_document);
        }
        return *output;
    }

    PDFDoc& m_document;
    RowSection m_section;
    std::unique_ptr<SplashOutputDev> m_grey;
    std::unique_ptr<SplashOutputDev> m_colour;
};

}  // namespace

int wmain() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);

    pdf::RenderDocument header;
    if (!Receive(&header, sizeof header)) return EXIT_FAILURE;
    std::string password(header.passwordSize, '\0');
    std::vector<char> bytes(header.documentSize);
    if (!Receive(password.data(), password.size()) || !Receive(bytes.data(), bytes.size())) return EXIT_FAILURE;

    globalParams = std::make_unique<GlobalParams>();
    globalParams->setErrQuiet(true);
    FindStandardFonts(*globalParams);
    // The document takes the stream over.
    PDFDoc document(new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull)),
                    GooString(password), GooString(password));
    if (!document.isOk()) return EXIT_FAILURE;

    PageRenderer renderer(document);
    for (pdf::RenderRequest request; Receive(&request, sizeof request);) {
        if (!renderer.Render(request)) return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
