// corvantis-host: serves the library that lies beside it to the web pages and HTTP clients of this machine.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "foundation/web_origin.h"
#include "host/admission.h"
#include "host/library.h"
#include "host/server.h"
#include "host/services.h"

namespace {

constexpr const char* kUsage =
    "usage: corvantis-host [--port N] [--allow-origin ORIGIN]... [--answer-timeout SECONDS] [--stall-timeout "
    "SECONDS]\n";

// Manual reset, so once set it stays set for all who look at it: Serve waits on it, and the host
// services are given it too.
const Event g_stopRequest(Event::Kind::ManualReset);

BOOL WINAPI OnConsoleSignal(DWORD signal) {
    g_stopRequest.Set();
    // When the console is closed, Windows ends the process as soon as this returns. The main thread does so in order.
    if (signal != CTRL_C_EVENT && signal != CTRL_BREAK_EVENT) ::Sleep(INFINITE);
    // TRUE marks the signal as handled; otherwise the default handler would end the process before
    // Serve could unwind.
    return TRUE;
}

// The whole text must be a number that fits 16 bits: 65535 passes, while 65536, -1, 80x and an
// empty text give nothing.
std::optional<uint16_t> ParseNumber(std::string_view text) {
    uint16_t number = 0;
    const auto [end, error] = std::from_chars(text.begin(), text.end(), number);
    return error == std::errc() && end == text.end() ? std::optional(number) : std::nullopt;
}

// The options, or what is wrong with them.
std::variant<SServerOptions, std::string> ParseOptions(std::span<wchar_t*> arguments) {
    SServerOptions options;
    for (; !arguments.empty(); arguments = arguments.subspan(std::min<size_t>(arguments.size(), 2))) {
        const std::string name = WStringToUtf8(arguments[0]);
        constexpr std::string_view kNamed[] = {"--allow-origin", "--port", "--answer-timeout", "--stall-timeout"};
        // Checked before the value is asked for, so that an unknown option at the end is reported
        // as unknown and not as lacking a value. The last branch below can then only be
        // --stall-timeout.
        if (std::ranges::find(kNamed, name) == std::end(kNamed))
            return FormatString("unknown option '%s'", name.c_str());
        if (arguments.size() < 2) return name + " needs a value";

        const std::string value = WStringToUtf8(arguments[1]);
        const auto number = ParseNumber(value);
        const auto wrong = [&](const char* wanted) {
            return FormatString("%s takes %s, not '%s'", name.c_str(), wanted, value.c_str());
        };
        if (name == "--allow-origin") {
            std::optional<std::string> origin = CanonicalOrigin(value);
            if (!origin) return wrong("an origin such as https://example.com");
            options.allowedOrigins.push_back(std::move(*origin));
        } else if (name == "--port") {
            if (!number) return wrong("a number from 0 to 65535");
            options.port = *number;
        } else if (name == "--answer-timeout") {
            if (!number) return wrong("a number of seconds from 0 to 65535");
            options.answerTimeout = std::chrono::seconds(*number);
        } else {
            if (!number || *number == 0) return wrong("a number of seconds from 1 to 65535");
            options.stallTimeout = std::chrono::seconds(*number);
        }
    }
    return options;
}

void Serve(SServerOptions options) {
    const std::string home = GetThisModuleFolder();
    options.pageFolder = JoinPath(home, "pages");
    options.partFolder = JoinPath(home, "request-parts");

    // Locals end in reverse order: the server first, then the library that it calls, and last the
    // services that the library calls back. So the services must be built before the library, and
    // they learn of it through Serve before the server is built.
    CHostServices services(g_stopRequest);
    const CLibrary library(home);
    services.Serve(library);
    const CServer server(std::move(options), library, services);

    // The port is asked of the server, as the options have been moved into it.
    std::printf("listening on http://127.0.0.1:%u\n", server.Port());
    // Output to a pipe or file is fully buffered, so without the flush a script would not see the
    // line until the process ends.
    std::fflush(stdout);
    g_stopRequest.Wait();
}

}  // namespace

// Exits with 0 after a requested stop, 1 when an exception gets this far, and 2 for bad options,
// which are found before anything is started.
int wmain(int argumentCount, wchar_t** arguments) try {
    auto options = ParseOptions({arguments + 1, arguments + argumentCount});
    if (const auto* wrong = std::get_if<std::string>(&options)) {
        std::fprintf(stderr, "corvantis-host: %s\n%s", wrong->c_str(), kUsage);
        return 2;
    }
    // Text mode would put a carriage return before the newline, and it would cling to the port
    // that a script reads.
    _setmode(_fileno(stdout), _O_BINARY);  // scripts read the address from it
    ::SetConsoleCtrlHandler(OnConsoleSignal, TRUE);
    Serve(std::get<SServerOptions>(std::move(options)));
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "corvantis-host: %s\n", error.what());
    return 1;
}
