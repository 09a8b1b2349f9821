// Keeps the coded images of a document until it is written: the first in memory, the rest in a temporary file that no
// other process can open and that vanishes with the spool. So a long document takes no more memory than a short one.
#pragma once

#include <functional>

#include <qpdf/Pipeline.hh>

#include "foundation/handles.h"
#include "raster/raster.h"

namespace pdf {

class Spool {
public:
    using Provider = std::function<void(Pipeline*)>;

    // The provider of a stream with these bytes, to be called only while the spool lives.
    Provider Keep(ByteVector bytes);

private:
    bool Append(ByteView bytes);
    void Replay(uint64_t offset, size_t size, Pipeline& out) const;

    size_t m_bytesInMemory = 0;
    UniqueHandle m_file;
    uint64_t m_fileSize = 0;
};

}  // namespace pdf
