// A loaded PDF: its facts and its pages as images. Failures throw.
#pragma once

#include <corvantis/pdf.h>

#include "pdf/page_content.h"
#include "pdf/renderer_process.h"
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

    // Converts pages one by one. The renderer is started for the first page that needs it, and ends with this object.
    class Converter {
    public:
        Converter(Reader& reader, int32_t convertMode, const RenderOptions& options);

        PageImage Convert(int32_t index);

    private:
        std::optional<PageImage> ExtractScan(Page page) const;
        PageImage ExtractOnly(Page page) const;
        PageImage Render(Page page, int32_t index);

        Reader& m_reader;
        const int32_t m_convertMode;
        RenderOptions m_options;
        std::optional<RendererProcess> m_renderer;
    };

private:
    struct RenderInput {
        std::shared_ptr<InputSource> document;
        std::string password;
    };
    // The file, or where its page tree had to be repaired qpdf's copy of it, so that the renderer finds the pages that
    // qpdf found, in the same order.
    RenderInput ForRenderer();

    std::shared_ptr<InputSource> m_input;
    OpenedDocument m_source;
};

}  // namespace pdf
