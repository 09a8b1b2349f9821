// The webview application: the program, not part of the product, that shows a web page on the user's desktop.
#pragma once

#include <json/forwards.h>

#include <cstdint>
#include <optional>
#include <string>

#include "service/environment.h"
#include "service/process_launch.h"

// How long a program that was asked to quit has to do so, before it is left to itself.
inline constexpr uint32_t kQuitGraceMs = 10'000;

// The host's default page or, through its launcher page, the one at `url`. Either gets the options in its query.
std::string BuildHomePageUrl(const std::string& serverOrigin, const std::string& url, const Json::Value& pageOptions);

// How the library itself runs.
struct ServiceIdentity {
    WorkMode workMode;
    bool isSystemAccount;
};
ServiceIdentity GetServiceIdentity();

// Destroying it leaves the program running.
class WebviewApp {
public:
    // As the client's user where the library runs as a service, and otherwise as the library's own user. It opens
    // whatever page the caller chose, so it never runs under the system account for want of a user.
    static std::optional<WebviewApp> Start(const Json::Value& options, SConnectionOwner client,
                                           ServiceIdentity service = GetServiceIdentity());

    struct End {
        bool givenUp = false;  // `giveUp` was set before the program ended, and it was asked to quit
        // Once it has ended; none when it had not ended within kQuitGraceMs of being asked to quit.
        std::optional<uint32_t> exitCode;
    };

    // Waits for the program to end, or for `giveUp`: then the program is asked to quit, and waited for a while more.
    End WaitForExit(const Event& giveUp) const;

private:
    explicit WebviewApp(SStartedProcess process) : m_process(std::move(process)) {}
    void AskToQuit() const;

    SStartedProcess m_process;
};
