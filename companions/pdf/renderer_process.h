// The rendering program, started for one document and ended with this object or this process.
// Failures throw ModuleError; the object is of no further use after one. Another thread may end a transfer at once by
// setting the stop event, which then fails as the renderer's giving up does.
#pragma once

#include <chrono>
#include <string>

#include <qpdf/InputSource.hh>

#include "foundation/handles.h"
#include "pdf/render_protocol.h"
#include "raster/raster.h"

namespace pdf {

class RendererProcess {
public:
    // The time limit holds for handing the document over, and again for each page.
    RendererProcess(InputSource& document, const std::string& password, std::chrono::milliseconds timeLimit,
                    HANDLE stop);

    // Scales the page to fill a bottom-up image of 8 (grey) or 24 bits.
    void Render(int32_t page, bool withAnnotations, const MutableDibView& image);

private:
    enum class Direction { Send, Receive };

    // The section that the program writes a page's rows into, mapped here for as long as it is used.
    struct RowSection {
        UniqueHandle section;
        UniqueMappedView view;
        size_t size = 0;
        uint64_t inProgram = 0;  // the program's handle of it
    };

    void Start(HANDLE programEnd);
    // One for rows of that size: the one in use, or a larger one.
    const RowSection& RowsOf(size_t size);
    void Send(ByteView bytes);
    void Transfer(Direction direction, MutableByteView bytes);

    const std::chrono::milliseconds m_timeLimit;
    std::chrono::steady_clock::time_point m_deadline;
    UniqueHandle m_job;
    UniqueHandle m_process;
    UniqueHandle m_pipe;
    RowSection m_rows;
    Event m_transferDone{Event::Kind::ManualReset};
    HANDLE m_stop;
};

}  // namespace pdf
