#include "service/request_checks.h"

#include <gmock/gmock.h>

#include "support/service_home.h"

namespace {

TEST(RequestChecks, APeerIsLocalOnlyWhenEveryAddressIsThisMachines) {
    const std::string own[] = {"10.0.0.5", "192.168.1.2"};
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"127.0.0.1", "", true},
        {"127.0.0.1", "10.0.0.5", false},
        {"10.0.0.5", "", true},
        {"10.0.0.5", "192.168.1.2", true},
        {"10.0.0.5", "10.0.0.6", false},
        {"10.0.0.6", "10.0.0.5", false},
        {"", "", false},
    };
    for (const auto& [peer, forwardedFrom, local] : cases) {
        EXPECT_EQ(IsLocalAddress(peer, forwardedFrom, own), local) << peer << " for " << forwardedFrom;
    }
}

TEST(RequestChecks, TheApiKeyMustEqualAListedOne) {
    const ServiceHome home;
    const std::string longKey(600, 'k');
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"", "", true},
        {"\"  \"", "anything", true},
        {"k1 , k2", "k1", true},
        {"k1 , k2", "k2", true},
        {"k1 , k2", " k2", false},
        {"k1 , k2", "K1", false},
        {"k1,,k2", "", false},
        {",", "", false},
        {longKey, longKey, true},
        {longKey, longKey.substr(0, 519), false},
    };
    for (const auto& [setting, header, passes] : cases) {
        home.Set("KVT-API-KEY", setting);
        EXPECT_EQ(CheckApiKey(header), passes) << '"' << header << "\" against " << setting;
    }
}

TEST(RequestChecks, NormalizesOrigins) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"NULL", "NULL"},
        {"FILE:", ""},
        {"Chrome-Extension://ABC/x", "chrome-extension://abc/x"},
        {"HTTPS://Example.COM:8443/Path", "https://example.com:8443"},
        {"http://[::1]:18622/", "http://[::1]:18622"},
        {"http://bücher.example", "http://xn--bcher-kva.example"},
        {"http://www.bücher:81/ü", "http://www.xn--bcher-kva:81"},
        {"http://A..example/x", "http://a..example"},
        {"http://\xFF.example", "http://\xFF.example"},
        {"https://a.example:443/view?options=x", "https://a.example"},
        {"http://user@a.example:080", "http://a.example"},
    };
    for (const auto& [origin, normal] : cases) {
        EXPECT_EQ(NormalizeOrigin(origin), normal);
    }
}

TEST(RequestChecks, MatchesRestPrefixesExactly) {
    EXPECT_EQ(MatchApiPrefix("/api/device/scanners"), "/api/");
    EXPECT_EQ(MatchApiPrefix("/KVTAPI/Scanners"), "/KVTAPI/");
    EXPECT_EQ(MatchApiPrefix("/API/x"), std::nullopt);
    EXPECT_EQ(MatchApiPrefix("/x/api/"), std::nullopt);
}

TEST(RequestChecks, RecognisesOwnImageAddresses) {
    const std::tuple<std::string, const char*, const char*> cases[] = {
        {"kvt%3A%2F%2Fh%2Fi", "kvt://h/i", "h"},
        {"https://127.0.0.1/kvt/kvt_1/img?id=1", "kvt://kvt_1/img?id=1", "kvt_1"},
        {"kvt:///x", "kvt:///x", ""},
        {"kvt://h", "kvt://h", ""},
        {"http://h/a+b", "http://h/a b", ""},
    };
    for (auto [url, rewritten, host] : cases) {
        EXPECT_EQ(ParseKvtUrl(url).value_or(SKvtUrl{}).host, host) << url;
        EXPECT_EQ(url, rewritten);
    }
}

}  // namespace
