// corvantis-admin writes the two things that the library only reads: the token policy and protected key files.

#include <cstdio>
#include <exception>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/scope_exit.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "service/environment.h"
#include "service/protected_key.h"
#include "service/settings.h"
#include "service/token_policy.h"
#include "service/token_policy_writer.h"

namespace {

using Arguments = std::span<const std::string>;

constexpr int kFailed = 1;
constexpr int kMisused = 2;

constexpr char kUsage[] = R"(usage:
  corvantis-admin set-policy required|optional [--server-control required|optional]
                             [--locked] [--require-unlock] [--home FOLDER]
      Puts access tokens in force from the next start, and ends all earlier ones.
      Reads the administrator's password from standard input.
  corvantis-admin protect-key MAKER_PRIVATE_KEY.pem KEY.pem OUTPUT
      Writes KEY.pem in the protected form, and prints the modulus that opens it.
)";

// It derives from std::exception, so its handler in wmain has to stand before the general one. The
// other way round, misuse would exit with 1 and never print the usage.
struct UsageError : std::exception {};

// Shrinks the caller's view by one and leaves the strings themselves where they are, in wmain's
// vector. With "set-policy required --locked", Run takes the first word and SetPolicy sees the
// other two.
std::string TakeArgument(Arguments& arguments) {
    if (arguments.empty()) throw UsageError();
    const std::string first = arguments.front();
    arguments = arguments.subspan(1);
    return first;
}

// The library reads any other word as "tokens are not in force".
std::string TakeMode(Arguments& arguments) {
    const std::string mode = TakeArgument(arguments);
    if (!IsTokenPolicyRequired(mode) && !IsTokenPolicyOptional(mode)) throw UsageError();
    return mode;
}

// Logins send the password as UTF-8, so that is what a pipe must carry and what the keyboard's input is turned into.
std::string ReadPassword() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD consoleMode = 0;
    // This fails when the input is a pipe or a file. Such input is read as one line without a
    // prompt, and the carriage return of a Windows line end is removed.
    if (!::GetConsoleMode(input, &consoleMode)) {
        std::string line;
        std::getline(std::cin, line);
        return std::string(TrimTrailingChar(line, '\r'));
    }

    // The prompt goes to stderr, which keeps it out of redirected output.
    std::fputs("Administrator's password: ", stderr);
    ::SetConsoleMode(input, consoleMode & ~ENABLE_ECHO_INPUT);
    // Restores the console's earlier mode on every way out of the function, exceptions included.
    // Otherwise the user's shell would stay without echo.
    const ScopeExit echoAgain([&] { ::SetConsoleMode(input, consoleMode); });
    wchar_t typed[1024];
    DWORD length = 0;
    ::ReadConsoleW(input, typed, std::size(typed), &length, nullptr);
    std::fputs("\n", stderr);

    // The length counts UTF-16 units, and the text has no terminator, so both are passed on
    // together.
    const std::string line = WStringToUtf8({typed, length});
    // The console hands over the Enter key as well: "abc" arrives as five characters, and the cut
    // leaves three. Without a line end, find_first_of gives npos and the whole text is kept.
    return line.substr(0, line.find_first_of("\r\n"));
}

// The mode must come first, since it is taken before the loop looks at options. Options may follow
// in any order, and a repeated one that takes a value overrides the earlier value.
void SetPolicy(Arguments arguments) {
    STokenPolicyOptions policy{.mode = TakeMode(arguments)};
    std::string home = GetThisModuleFolder();
    while (!arguments.empty()) {
        const std::string option = TakeArgument(arguments);
        if (option == "--server-control") {
            policy.serverControlMode = TakeMode(arguments);
        } else if (option == "--locked") {
            policy.startsLocked = true;
        } else if (option == "--require-unlock") {
            policy.requireUnlock = true;
        } else if (option == "--home") {
            home = GetCanonicalPath(TakeArgument(arguments));
        } else {
            throw UsageError();
        }
    }
    // Checked before the password is asked for, so a mistyped folder costs the user no typing.
    if (!IsExistingFolder(home)) throw std::runtime_error("the home is not a folder");

    policy.password = ReadPassword();
    if (policy.password.empty()) throw std::runtime_error("the password is empty");

    // This has to precede the calls that make and save the setting, which work with the key and
    // the configuration of the chosen home. The log is flushed however the function ends.
    InitServiceEnvironmentIn(home);
    const ScopeExit flushLog(FlushLog);
    const std::string setting = MakeTokenPolicySetting(policy);
    if (setting.empty()) throw std::runtime_error("cannot use the installation's key in " + home);
    if (!SaveTokenPolicySetting(setting)) throw std::runtime_error("cannot write " + GetConfigFilePath());
}

std::string ReadInput(const std::string& path) {
    const auto content = ReadWholeFile(path);
    if (!content) throw std::runtime_error("cannot read " + path);
    return *content;
}

void ProtectKey(Arguments arguments) {
    const std::string makerKeyPath = TakeArgument(arguments);
    const std::string keyPath = TakeArgument(arguments);
    const std::string outputPath = TakeArgument(arguments);
    // A surplus argument is refused before any file is read or written.
    if (!arguments.empty()) throw UsageError();

    const auto key = MakeProtectedKey(ReadInput(keyPath), ReadInput(makerKeyPath));
    if (!key) throw std::runtime_error("the maker's key must be 2048-bit RSA, and the other one 1 to 9999 bytes long");
    if (ReplaceFileAtomically(outputPath, AsBytes(key->fileContent)) != ErrorCode::Success) {
        throw std::runtime_error("cannot write " + outputPath);
    }
    // Printed only once the file has been replaced, so a modulus on standard output means that its
    // key file exists.
    std::printf("CORVANTIS_MAKER_KEY_MODULUS=%s\n", key->opener.modulus.c_str());
}

void Run(Arguments arguments) {
    const std::string command = TakeArgument(arguments);
    if (command == "set-policy") return SetPolicy(arguments);
    if (command == "protect-key") return ProtectKey(arguments);
    throw UsageError();
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) try {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(WStringToUtf8(argv[i]));
    }
    Run(arguments);
    return 0;
} catch (const UsageError&) {
    std::fputs(kUsage, stderr);
    return kMisused;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "corvantis-admin: %s\n", failure.what());
    return kFailed;
}
