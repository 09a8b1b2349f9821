#include "imageio/memory_stream.h"

ComPtr<CMemoryStream> CMemoryStream::Create(CMemBuffer buffer) {
    return ComPtr<CMemoryStream>(new CMemoryStream(std::move(buffer)));
}

HRESULT CMemoryStream::QueryInterface(REFIID id, void** object) {
    if (!object) return E_POINTER;
    if (id != __uuidof(IUnknown) && id != __uuidof(IStream) && id != __uuidof(ISequentialStream)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
}

ULONG CMemoryStream::AddRef() {
    return ++m_references;
}

ULONG CMemoryStream::Release() {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

HRESULT CMemoryStream::Read(void* bytes, ULONG count, ULONG* read) {
    const size_t copied = m_buffer.Read({static_cast<uint8_t*>(bytes), count});
    if (read) *read = static_cast<ULONG>(copied);
    return S_OK;
}

HRESULT CMemoryStream::Write(const void* bytes, ULONG count, ULONG* written) {
    const bool stored = m_buffer.Write({static_cast<const uint8_t*>(bytes), count});
    if (written) *written = stored ? count : 0;
    return stored ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT CMemoryStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    using enum CMemBuffer::Origin;
    constexpr CMemBuffer::Origin kOrigins[] = {Begin, Current, End};  // by STREAM_SEEK
    if (origin >= std::size(kOrigins)) return STG_E_INVALIDFUNCTION;

    const size_t reached = m_buffer.Seek(move.QuadPart, kOrigins[origin]);
    if (position) position->QuadPart = reached;
    return S_OK;
}

HRESULT CMemoryStream::Stat(STATSTG* statistics, DWORD /*flags*/) {
    if (!statistics) return STG_E_INVALIDPOINTER;
    *statistics = {};
    statistics->cbSize.QuadPart = m_buffer.GetLength();
    return S_OK;
}
