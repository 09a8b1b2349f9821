// Linked into every program and module that links OpenSSL.
#include <windows.h>

#include <openssl/crypto.h>

// Weak, so that a binary that never calls OpenSSL does not take its thread code in for this alone: there it is null.
extern "C" __attribute__((weak)) void OPENSSL_thread_stop(void);

namespace {

// OpenSSL keeps random generators and an error queue for each thread that uses it, and linked statically it has no
// DllMain of its own to let go of them: without this every thread that ends leaves them behind in the heap. Each
// program or module has its own copy of OpenSSL, so each needs its own callback. A TLS callback is told of every
// thread's end, in a program as in a DLL.
void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_DETACH && OPENSSL_thread_stop) OPENSSL_thread_stop();
}

}  // namespace

extern "C" {
extern const IMAGE_TLS_DIRECTORY _tls_used;  // the loader calls back only a module that has a TLS directory
__attribute__((used, section(".CRT$XLY"))) const PIMAGE_TLS_CALLBACK g_releaseOpenSslThreadState = OnThreadEvent;
__attribute__((used)) const void* const g_tlsDirectoryOfOpenSslRelease = &_tls_used;
}
