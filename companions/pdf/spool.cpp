/*
 * Keep holds blocks of bytes in memory up to a fixed budget and sends what exceeds it to a
 * temporary file. Either way it returns a provider that later writes the block to a qpdf pipeline
 * and finishes it. Append puts each block behind the last, so the offset and size that a provider
 * has captured stay valid.
 */
#include "pdf/spool.h"

#include <memory>

#include <corvantis/pdf.h>

#include "foundation/files.h"
#include "foundation/identifiers.h"
#include "foundation/text_encoding.h"
#include "raster/barrier.h"

namespace pdf {
namespace {

constexpr size_t kMemoryBudget = 32 << 20;

UniqueHandle CreateSpoolFile() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(std::size(folder), folder);
    if (length == 0 || length >= std::size(folder)) return {};
    return CreateFileUtf8(WStringToUtf8(folder) + NewUuidString() + ".tmp", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
}

}  // namespace

Spool::Provider Spool::Keep(ByteVector bytes) {
    const uint64_t offset = m_fileSize;
    const size_t size = bytes.size();
    // Without room on the disk, memory is still better than losing the document.
    if (m_bytesInMemory + size > kMemoryBudget && Append(bytes)) {
        return [this, offset, size](Pipeline* out) { Replay(offset, size, *out); };
    }
    // Only blocks kept here count: with 30 MiB held, a block of 3 MiB goes to the file, and a
    // later one of 1 MiB still stays in memory.
    m_bytesInMemory += size;
    bytes.shrink_to_fit();
    return [kept = std::make_shared<const ByteVector>(std::move(bytes))](Pipeline* out) {
        out->write(kept->data(), kept->size());
        out->finish();
    };
}

bool Spool::Append(ByteView bytes) {
    if (!m_file) m_file = CreateSpoolFile();
    // m_fileSize grows only after a full write, so the next call overwrites whatever a failed one
    // left.
    if (!m_file || !SeekFile(m_file.get(), m_fileSize) || !WriteAll(m_file.get(), bytes)) return false;
    m_fileSize += bytes.size();
    return true;
}

void Spool::Replay(uint64_t offset, size_t size, Pipeline& out) const {
    ByteVector bytes(size);
    if (!SeekFile(m_file.get(), offset) || !ReadExactly(m_file.get(), bytes)) {
        throw ModuleError(PDFCORE_FILE_ERROR, "cannot read a page back", ::GetLastError());
    }
    out.write(bytes.data(), size);
    out.finish();
}

}  // namespace pdf
