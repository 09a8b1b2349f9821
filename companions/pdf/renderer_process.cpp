/*
 * Starts a program of its own inside a job, hands it one PDF over a pipe and then has it draw
 * pages one at a time. The constructor sends header, password and document in the order in which
 * the program reads them. For a page, a request goes down the same pipe, the program writes the
 * rows into shared memory, and its reply says that they are complete. One loop moves all pipe
 * traffic and watches the deadline and the stop event.
 */
#include "pdf/renderer_process.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include <corvantis/pdf.h>

#include "foundation/bytes.h"
#include "foundation/page_memory.h"
#include "foundation/scope_exit.h"
#include "foundation/this_module.h"
#include "raster/barrier.h"

namespace pdf {
namespace {

using Clock = std::chrono::steady_clock;

constexpr wchar_t kProgramName[] = L"QVPdfRenderx64.exe";
constexpr SIZE_T kMemoryLimit = 4ull << 30;
constexpr DWORD kLongestPath = 32768;

// Reads the error code first, so it belongs right after the call that it judges: another API call
// in between may overwrite the code.
void Check(bool succeeded, const char* step) {
    const DWORD reason = ::GetLastError();
    if (!succeeded) throw ModuleError(PDFCORE_RENDERING_FAILED, step, reason);
}

// For a module at C:\Svc\core.dll, the cut after the last backslash leaves C:\Svc\, where the
// program must lie. A failed lookup returns length 0 and so throws.
std::wstring ProgramPath() {
    std::wstring path(kLongestPath, L'\0');
    path.resize(::GetModuleFileNameW(GetThisModule(), path.data(), kLongestPath));
    Check(!path.empty(), "cannot find the module's folder");
    return path.substr(0, path.rfind(L'\\') + 1) + kProgramName;
}

UniqueHandle CreateJob() {
    UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    // Closing the job's last handle kills the program, even when this process dies, as the system
    // then closes its handles. The last flag lets a crash end the program without an error dialog.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                                              JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    limits.ProcessMemoryLimit = kMemoryLimit;
    Check(job && ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits),
          "cannot limit the renderer");
    return job;
}

struct Pipe {
    UniqueHandle ourEnd;
    UniqueHandle programEnd;
};

// Named, because an anonymous pipe cannot be read with a time limit. Its only instance is taken at once, so no other
// process can be at either end.
Pipe CreateConnectedPipe() {
    static std::atomic<uint32_t> counter;
    const std::wstring name =
        LR"(\\.\pipe\qvpdf_)" + std::to_wstring(::GetCurrentProcessId()) + L'_' + std::to_wstring(++counter);
    Pipe pipe;
    pipe.ourEnd.reset(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, 1, kRenderTransferSize, kRenderTransferSize, 0, nullptr));
    Check(static_cast<bool>(pipe.ourEnd), "cannot create the renderer's pipe");

    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    pipe.programEnd.reset(
        ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
    Check(static_cast<bool>(pipe.programEnd), "cannot connect the renderer's pipe");
    return pipe;
}

}  // namespace

RendererProcess::RendererProcess(InputSource& document, const std::string& password,
                                 std::chrono::milliseconds timeLimit, HANDLE stop)
    : m_timeLimit(timeLimit), m_deadline(Clock::now() + timeLimit), m_job(CreateJob()), m_stop(stop) {
    // Programs started meanwhile on other threads inherit only the ends in their own lists, so several start at once.
    Pipe pipe = CreateConnectedPipe();
    Start(pipe.programEnd.get());
    m_pipe = std::move(pipe.ourEnd);

    // The program allocates for the announced size and then reads exactly that many bytes, so the
    // loop below has to deliver the same number; with fewer, the program would wait for the rest.
    document.seek(0, SEEK_END);
    const RenderDocument header = {password.size(), static_cast<uint64_t>(document.tell())};
    Send(BytesOf(header));
    Send(AsBytes(password));
    document.rewind();
    std::vector<char> buffer(kRenderTransferSize);
    while (const size_t size = document.read(buffer.data(), buffer.size())) {
        Send(AsBytes({buffer.data(), size}));
    }
}

void RendererProcess::Render(int32_t page, bool withAnnotations, const MutableDibView& image) {
    m_deadline = Clock::now() + m_timeLimit;
    const MutableByteView bits = image.Bits();
    // Comes before sending, because the request carries the section's handle. The section may be
    // larger than this page needs, so only bits.size() bytes are copied out.
    const RowSection& rows = RowsOf(bits.size());
    Send(BytesOf(RenderRequest{page, image.Width(), image.Height(), static_cast<uint16_t>(image.BitCount()),
                               withAnnotations, rows.inProgram}));
    int32_t rendered = -1;
    // The program answers after writing and unmapping the rows, so the view must not be read
    // earlier.
    Transfer(Direction::Receive, MutableBytesOf(rendered));
    if (rendered != page) throw ModuleError(PDFCORE_RENDERING_FAILED, "the renderer answered for another page");
    std::memcpy(bits.data(), rows.view.get(), bits.size());
}

// Grows but never shrinks: pages of 2, 1 and 3 MB make a section, reuse it and replace it.
const RendererProcess::RowSection& RendererProcess::RowsOf(size_t size) {
    if (m_rows.size >= size) return m_rows;
    RowSection rows;
    rows.section = CreateSharedMemory(size);
    Check(static_cast<bool>(rows.section), "cannot make the section for the page's rows");
    rows.view.reset(::MapViewOfFile(rows.section.get(), FILE_MAP_READ, 0, 0, size));
    Check(static_cast<bool>(rows.view), "cannot map the section for the page's rows");
    // The program gets only the rights that writing the rows takes.
    const std::optional<uint64_t> inProgram =
        HandOver(rows.section.get(), m_process.get(), SECTION_MAP_READ | SECTION_MAP_WRITE);
    Check(inProgram.has_value(), "cannot hand the section for the page's rows to the renderer");
    rows.inProgram = *inProgram;
    rows.size = size;
    // Replaced only after every step has succeeded. The program holds its old handle until the
    // next request, so the new one has another value, by which the program notices the change.
    m_rows = std::move(rows);
    return m_rows;
}

void RendererProcess::Start(HANDLE programEnd) {
    // Only the pipe is inherited: the program must not get the service's files and sockets.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    // The call above is meant to fail and only reports the size.
    std::vector<uint8_t> attributes(size);
    STARTUPINFOEXW startup = {};
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    Check(::InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size), "cannot prepare the renderer");
    const ScopeExit deleteAttributes([&] { ::DeleteProcThreadAttributeList(startup.lpAttributeList); });
    // The list keeps the address of programEnd, not its value, so the variable must live until the
    // process is created.
    Check(::UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &programEnd,
                                      sizeof programEnd, nullptr, nullptr),
          "cannot prepare the renderer");
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_FORCEOFFFEEDBACK;
    startup.StartupInfo.hStdInput = programEnd;
    startup.StartupInfo.hStdOutput = programEnd;

    PROCESS_INFORMATION started = {};
    if (!::CreateProcessW(ProgramPath().c_str(), nullptr, nullptr, nullptr, TRUE,
                          EXTENDED_STARTUPINFO_PRESENT | DETACHED_PROCESS, nullptr, nullptr, &startup.StartupInfo,
                          &started)) {
        const DWORD reason = ::GetLastError();
        throw ModuleError(PDFCORE_RENDERER_MISSING, "cannot start the renderer", reason);
    }
    const UniqueHandle thread(started.hThread);
    m_process.reset(started.hProcess);
    // It has no document yet, and ends by itself if the pipe is closed now.
    Check(::AssignProcessToJobObject(m_job.get(), m_process.get()), "cannot limit the renderer");
}

void RendererProcess::Send(ByteView bytes) {
    Transfer(Direction::Send, {const_cast<uint8_t*>(bytes.data()), bytes.size()});
}

// Moves all the bytes or throws. A piece may transfer less than asked: with 10 bytes wanted and 4
// received, the next round asks for 6. The deadline is not renewed between pieces, and an empty
// view returns at once.
void RendererProcess::Transfer(Direction direction, MutableByteView bytes) {
    while (!bytes.empty()) {
        OVERLAPPED request = {};
        request.hEvent = m_transferDone.get();
        const DWORD size = static_cast<DWORD>(std::min<size_t>(bytes.size(), kRenderTransferSize));
        const BOOL finished = direction == Direction::Send
                                  ? ::WriteFile(m_pipe.get(), bytes.data(), size, nullptr, &request)
                                  : ::ReadFile(m_pipe.get(), bytes.data(), size, nullptr, &request);
        Check(finished || ::GetLastError() == ERROR_IO_PENDING, "the renderer gave up");

        // Rounded up, so that 0.4 ms left waits 1 ms. A passed deadline gives 0, as a negative
        // count would become a huge DWORD.
        const auto timeLeft = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - Clock::now());
        const HANDLE events[] = {request.hEvent, m_stop};
        const DWORD wait = finished
                               ? WAIT_OBJECT_0
                               : ::WaitForMultipleObjects(std::size(events), events, FALSE,
                                                          static_cast<DWORD>(std::max<int64_t>(timeLeft.count(), 0)));
        // Cancelling only asks. The TRUE below waits until the system has let go of `request` and
        // the caller's buffer, which must not go out of scope before. A set stop event gives
        // WAIT_OBJECT_0 + 1 and fails the last check.
        if (wait != WAIT_OBJECT_0) ::CancelIoEx(m_pipe.get(), &request);
        DWORD transferred = 0;
        const BOOL succeeded = ::GetOverlappedResult(m_pipe.get(), &request, &transferred, TRUE);
        if (wait == WAIT_TIMEOUT) throw ModuleError(PDFCORE_RENDERING_TIMED_OUT, "the renderer took too long");
        Check(succeeded && wait == WAIT_OBJECT_0, "the renderer gave up");
        bytes = bytes.subspan(transferred);
    }
}

}  // namespace pdf
