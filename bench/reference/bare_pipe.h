// A named pipe to a second process that does nothing but read and answer: blocking calls, in pieces of the size that is
// fastest, and memory that is used again and again. Failures throw.
#pragma once

#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/handles.h"

class CBarePipe {
public:
    // Starts this program again with the pipe's name as its one argument. It must then call Serve.
    CBarePipe();

    // Returns when the pipe is closed.
    static void Serve(const std::wstring& name);

    // Tells the peer the sizes of the exchanges that follow, so that those need no header.
    void Announce(size_t count, size_t requestSize, size_t replySize);
    void Exchange(ByteView request);

private:
    UniqueHandle m_pipe;
    std::vector<uint8_t> m_reply;
};
