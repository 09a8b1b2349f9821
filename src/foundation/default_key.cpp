#include "foundation/default_key.h"

#include <mutex>
#include <string>

#include "foundation/accounts.h"
#include "foundation/atomic_file.h"
#include "foundation/digest.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/immortal.h"
#include "foundation/log.h"

#include <sddl.h>

namespace {

static_assert(sizeof(SDefaultKey) == 48, "the key file is this record");

constexpr DWORD kServiceSession = 0;

struct State {
    std::mutex mutex;
    std::string path;
    std::optional<SDefaultKey> loaded;
};

State& GetState() {
    static Immortal<State> state;
    return *state;
}

std::optional<SDefaultKey> MakeRandomKey() {
    SDefaultKey made;
    if (!RandomBytes(MutableBytesOf(made))) return std::nullopt;
    return made;
}

// Nothing is inherited from the folder, which may be open to everyone. A system service starts its workers as whoever
// is logged on, so there the interactive users are among the installation's accounts.
UniqueLocal<PSECURITY_DESCRIPTOR> MakeKeyFileRights() {
    std::string rights =
        "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + GetProcessUserSidString(::GetCurrentProcessId()) + ")";
    DWORD session = 0;
    if (::ProcessIdToSessionId(::GetCurrentProcessId(), &session) && session == kServiceSession) {
        rights += "(A;;FR;;;IU)";
    }
    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorA(rights.c_str(), SDDL_REVISION_1, descriptor.put(), nullptr);
    return descriptor;
}

// The file appears whole or not at all. Of several processes that try at once, the first wins and all read its file.
void CreateKeyFile(const std::string& path) {
    const auto made = MakeRandomKey();
    const auto rights = MakeKeyFileRights();
    if (!made || !rights || !CreateParentFolders(path)) return;

    SECURITY_ATTRIBUTES security{sizeof security, rights.get(), FALSE};
    PendingFile file(path);
    if (file.Write(BytesOf(*made), &security) == ErrorCode::Success) file.Commit(PendingFile::IfExists::Fail);
}

std::optional<SDefaultKey> LoadKeyFile(const std::string& path) {
    if (!IsExistingFile(path)) CreateKeyFile(path);
    const auto content = ReadFileHead(path, sizeof(SDefaultKey) + 1);
    if (content && content->size() == sizeof(SDefaultKey)) return ValueAt<SDefaultKey>(AsBytes(*content));
    Log(LogLevel::Error, "The key file %s is damaged or cannot be read.", path.c_str());
    return std::nullopt;
}

}  // namespace

void SetDefaultKeyFile(std::string_view path) {
    State& state = GetState();
    const std::lock_guard lock(state.mutex);
    state.path = path;
    state.loaded.reset();
}

std::optional<SDefaultKey> GetDefaultKey() {
    State& state = GetState();
    const std::lock_guard lock(state.mutex);
    if (!state.loaded) state.loaded = state.path.empty() ? MakeRandomKey() : LoadKeyFile(state.path);
    return state.loaded;
}
