// Move-only owners of system resources, used like std::unique_ptr. An empty owner holds null, also when it was given
// INVALID_HANDLE_VALUE. Releasing a resource leaves the thread's last error as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "foundation/win32.h"

// Owns a pointer-like resource that `Close(resource)` releases:
//
//     using UniqueInternet = UniqueResource<HINTERNET, ::InternetCloseHandle>;
template <class T, auto Close>
class UniqueResource {
public:
    UniqueResource() = default;
    explicit UniqueResource(T resource) : m_resource(resource) {}
    UniqueResource(UniqueResource&& other) noexcept : m_resource(other.release()) {}
    ~UniqueResource() { reset(); }

    UniqueResource& operator=(UniqueResource&& other) noexcept {
        reset(other.release());
        return *this;
    }

    explicit operator bool() const { return get() != nullptr; }
    T operator->() const { return get(); }
    T get() const { return reinterpret_cast<intptr_t>(m_resource) == kInvalidHandle ? nullptr : m_resource; }

    [[nodiscard]] T release() {
        const T resource = get();
        m_resource = nullptr;
        return resource;
    }

    void reset(T resource = nullptr) {
        const T previous = get();
        m_resource = resource;
        if (!previous) return;
        const LastErrorKeeper lastError;
        Close(previous);
    }

    // Empties the owner and gives the address for a function that returns its result through a pointer.
    T* put() {
        reset();
        return &m_resource;
    }

private:
    static constexpr intptr_t kInvalidHandle = -1;
    T m_resource = nullptr;
};

using UniqueHandle = UniqueResource<HANDLE, ::CloseHandle>;
using UniqueModule = UniqueResource<HMODULE, ::FreeLibrary>;
using UniqueFindHandle = UniqueResource<HANDLE, ::FindClose>;
using UniqueMappedView = UniqueResource<void*, ::UnmapViewOfFile>;

// The value, in that process, of a new handle to the object with only those rights, which the process then owns;
// nothing when none can be made. The caller needs the right to hand handles to the process.
inline std::optional<uint64_t> HandOver(HANDLE object, HANDLE process, DWORD access) {
    HANDLE inProcess = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), object, process, &inProcess, access, FALSE, 0)) return std::nullopt;
    return reinterpret_cast<uintptr_t>(inProcess);
}
using UniqueWindow = UniqueResource<HWND, ::DestroyWindow>;  // must die on the thread that made the window
using UniqueDC = UniqueResource<HDC, ::DeleteDC>;            // from CreateDC or CreateCompatibleDC

template <class GdiHandle>
using UniqueGdiObject = UniqueResource<GdiHandle, ::DeleteObject>;

// Memory that the system allocated with LocalAlloc, by its pointer type: UniqueLocal<wchar_t*>, UniqueLocal<PACL>.
template <class Pointer>
using UniqueLocal = UniqueResource<Pointer, ::LocalFree>;

template <class Interface>
void ReleaseInterface(Interface* object) {
    object->Release();
}

// One reference to a COM object; receive it with IID_PPV_ARGS(pointer.put()).
template <class Interface>
using ComPtr = UniqueResource<Interface*, ReleaseInterface<Interface>>;

// The device context of a window, or of the screen for null.
class WindowDC {
public:
    explicit WindowDC(HWND window = nullptr) : m_window(window), m_dc(::GetDC(window)) {}
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    ~WindowDC() {
        if (m_dc) ::ReleaseDC(m_window, m_dc);
    }

    explicit operator bool() const { return m_dc != nullptr; }
    HDC get() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
};

// Keeps a GDI object selected into a device context for a scope.
class [[nodiscard]] SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(::SelectObject(dc, object)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() { ::SelectObject(m_dc, m_previous); }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// A system event, initially not set. It is empty (false) when the system refused to create it.
class Event {
public:
    enum class Kind { AutoReset, ManualReset };

    explicit Event(Kind kind = Kind::AutoReset)
        : m_handle(::CreateEventW(nullptr, kind == Kind::ManualReset, FALSE, nullptr)) {}
    // Takes over an event made elsewhere, such as a named one.
    explicit Event(UniqueHandle handle) : m_handle(std::move(handle)) {}

    explicit operator bool() const { return static_cast<bool>(m_handle); }
    HANDLE get() const { return m_handle.get(); }

    void Set() const { ::SetEvent(get()); }
    void Reset() const { ::ResetEvent(get()); }
    // True when the event was set in time. Window messages are not pumped: see wait.h for that.
    bool Wait(uint32_t timeoutMs = INFINITE) const { return ::WaitForSingleObject(get(), timeoutMs) == WAIT_OBJECT_0; }

private:
    UniqueHandle m_handle;
};

// The entry `name` of a module as a pointer of the given type, or null.
template <class FunctionPointer>
requires std::is_pointer_v<FunctionPointer> FunctionPointer GetModuleEntry(HMODULE module, const char* name) {
    return reinterpret_cast<FunctionPointer>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}
