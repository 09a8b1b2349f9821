// The file worker: it lends the library a process of its own, in the user's session. The host names it to the library.
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/paths.h"
#include "foundation/text_encoding.h"

int wmain(int argc, wchar_t** argv) {
    // The library stays loaded until the process ends: threads of its modules may outlast the call.
    const HMODULE library = ::LoadLibraryW(ToWidePath(GetThisModuleFolder() + "CorvantisCtrlx64.dll").c_str());
    const auto start = library ? GetModuleEntry<int (*)(int, char**)>(library, "StartWorkerInNewProcess") : nullptr;
    if (!start) return static_cast<int>(::GetLastError());

    std::vector<std::string> texts;
    for (const wchar_t* argument : std::span(argv, argc))
        texts.push_back(WStringToUtf8(argument));
    std::vector<char*> arguments;
    for (std::string& text : texts)
        arguments.push_back(text.data());
    arguments.push_back(nullptr);
    return start(argc, arguments.data());
}
