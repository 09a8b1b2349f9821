// A loaded PDF: its facts and its pages as images. Failures throw.
#pragma once

#include <exception>
#include <functional>
#include <optional>

#include <corvantis/pdf.h>

#include "pdf/page_content.h"
#include "pdf/render_pool.h"
#include "pdf/settings.h"
#include "pdf/source.h"

namespace pdf {

struct PageImage {
    NewDib dib;
    PDFCoreImageKind kind;
};

class Reader {
public:
    Reader(const void* source, uint32_t size, const std::string& password);

    QPDF& Document() { return *m_source.document; }

    std::string InfoJson();
    PDFCoreContentType ContentType();

    // Converts pages in order. Pages that need the renderer are rendered ahead on as many renderers as the cores free
    // and the pages left allow, started for the first page that needs one; they end with this object.
    class Converter {
    public:
        Converter(Reader& reader, int32_t convertMode, const RenderOptions& options);

        PageImage Convert(int32_t index);
        // Hands each page from the first to `take` until it gives false. A page that fails throws once the pages
        // before it have been handed over, and none after it is.
        void ConvertAll(const std::function<bool(int32_t index, PageImage image)>& take);

    private:
        // A page on its way: converted already, or failed, or with the renderers.
        struct Pending {
            std::optional<PageImage> image;
            std::exception_ptr failure;
            size_t bytes = 0;
        };

        Pending Prepare(int32_t index, int32_t pagesLeft);
        PageImage Finish(Pending& pending);
        bool MayLookAhead(size_t pagesAhead, size_t bytesAhead) const;
        std::optional<PageImage> ExtractScan(Page page) const;
        PageImage ExtractOnly(Page page) const;
        void StartRenderers(size_t pageBytes, int32_t pagesLeft);

        Reader& m_reader;
        const int32_t m_convertMode;
        RenderOptions m_options;
        std::optional<CoreShares> m_cores;
        std::optional<RenderPool> m_renderers;
    };

private:
    struct RenderInput {
        InputOpener open;
        std::string password;
        uint64_t size = 0;
    };
    // The file, or where its page tree had to be repaired qpdf's copy of it, so that the renderer finds the pages that
    // qpdf found, in the same order.
    RenderInput ForRenderer();

    InputOpener m_open;
    std::shared_ptr<InputSource> m_input;
    OpenedDocument m_source;
};

}  // namespace pdf
