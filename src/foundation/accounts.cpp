#include "foundation/accounts.h"

#include "foundation/win32.h"

#include <sddl.h>

#include "foundation/paths.h"

std::string GetProcessUserSidString(uint32_t processId) {
    const UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId));
    UniqueHandle token;
    if (!process || !::OpenProcessToken(process.get(), TOKEN_QUERY, token.put())) return {};

    struct {
        TOKEN_USER user;
        uint8_t roomForSid[SECURITY_MAX_SID_SIZE];
    } answer{};
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), TokenUser, &answer, sizeof answer, &size)) return {};

    UniqueLocal<char*> text;
    return ::ConvertSidToStringSidA(answer.user.User.Sid, text.put()) ? text.get() : "";
}

UniqueLocal<PSECURITY_DESCRIPTOR> AllowSystemAndUserOf(uint32_t processId) {
    const std::string accessList = "D:P(A;;GA;;;SY)(A;;GA;;;" + GetProcessUserSidString(processId) + ")";
    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorA(accessList.c_str(), SDDL_REVISION_1, descriptor.put(),
                                                           nullptr);
    return descriptor;
}

bool GrantEveryoneFullAccess(const std::string& path) {
    // One entry: allow every standard and specific right to Everyone, inherited by files and sub-folders.
    constexpr wchar_t kAccessList[] = L"D:(A;OICI;0x1FFFFF;;;WD)";

    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAccessList, SDDL_REVISION_1, descriptor.put(),
                                                                nullptr)) {
        return false;
    }
    return ::SetFileSecurityW(ToWidePath(path).c_str(), DACL_SECURITY_INFORMATION, descriptor.get());
}
