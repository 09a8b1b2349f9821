// The least of an IStream, over a CMemBuffer: enough for GDI+ to read and write images in memory. One user at a time.
#pragma once

#include "foundation/win32.h"

#include <objidl.h>

#include <atomic>

#include "foundation/handles.h"
#include "foundation/mem_buffer.h"

class CMemoryStream final : public IStream {
public:
    // An empty buffer gives a stream to write to. Borrowed bytes must outlive the last reference.
    static ComPtr<CMemoryStream> Create(CMemBuffer buffer = {});

    CMemBuffer& Buffer() { return m_buffer; }

    STDMETHODIMP QueryInterface(REFIID id, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Read(void* bytes, ULONG count, ULONG* read) override;
    STDMETHODIMP Write(const void* bytes, ULONG count, ULONG* written) override;
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    STDMETHODIMP Stat(STATSTG* statistics, DWORD flags) override;

    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

private:
    explicit CMemoryStream(CMemBuffer buffer) : m_buffer(std::move(buffer)) {}
    ~CMemoryStream() = default;

    CMemBuffer m_buffer;
    std::atomic<ULONG> m_references = 1;
};
