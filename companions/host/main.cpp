// corvantis-host: serves the library that lies beside it to the web pages and HTTP clients of this machine.
#include <fcntl.h>
#include <io.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <span>

#include "foundation/paths.h"
#include "foundation/text_encoding.h"
#include "host/library.h"
#include "host/server.h"
#include "host/services.h"

namespace {

constexpr const char* kUsage =
    "usage: corvantis-host [--port N] [--allow-origin ORIGIN]... [--answer-timeout SECONDS] [--stall-timeout "
    "SECONDS]\n";

const Event g_stopRequest(Event::Kind::ManualReset);

BOOL WINAPI OnConsoleSignal(DWORD signal) {
    g_stopRequest.Set();
    // When the console is closed, Windows ends the process as soon as this returns. The main thread does so in order.
    if (signal != CTRL_C_EVENT && signal != CTRL_BREAK_EVENT) ::Sleep(INFINITE);
    return TRUE;
}

std::optional<uint16_t> ParseNumber(std::string_view text) {
    uint16_t number = 0;
    const auto [end, error] = std::from_chars(text.begin(), text.end(), number);
    return error == std::errc() && end == text.end() ? std::optional(number) : std::nullopt;
}

std::optional<SServerOptions> ParseOptions(std::span<wchar_t*> arguments) {
    SServerOptions options;
    for (; arguments.size() >= 2; arguments = arguments.subspan(2)) {
        const std::wstring_view name = arguments[0];
        const std::string value = WStringToUtf8(arguments[1]);
        const auto number = ParseNumber(value);
        if (name == L"--allow-origin") {
            options.allowedOrigins.emplace_back(TrimTrailingChar(value, '/'));
        } else if (name == L"--port" && number) {
            options.port = *number;
        } else if (name == L"--answer-timeout" && number) {
            options.answerTimeout = std::chrono::seconds(*number);
        } else if (name == L"--stall-timeout" && number && *number > 0) {
            options.stallTimeout = std::chrono::seconds(*number);
        } else {
            return std::nullopt;
        }
    }
    return arguments.empty() ? std::optional(options) : std::nullopt;
}

void Serve(SServerOptions options) {
    const std::string home = GetThisModuleFolder();
    options.pageFolder = JoinPath(home, "pages");
    options.partFolder = JoinPath(home, "request-parts");

    CHostServices services(g_stopRequest);
    const CLibrary library(home);
    services.Serve(library);
    const CServer server(std::move(options), library, services);

    std::printf("listening on http://127.0.0.1:%u\n", server.Port());
    std::fflush(stdout);
    g_stopRequest.Wait();
}

}  // namespace

int wmain(int argumentCount, wchar_t** arguments) try {
    const auto options = ParseOptions({arguments + 1, arguments + argumentCount});
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY);  // scripts read the address from it
    ::SetConsoleCtrlHandler(OnConsoleSignal, TRUE);
    Serve(*options);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "corvantis-host: %s\n", error.what());
    return 1;
}
