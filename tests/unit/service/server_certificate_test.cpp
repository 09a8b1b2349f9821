#include "service/server_certificate.h"

#include <gmock/gmock.h>

#include "support/service_home.h"
#include "test_keys.h"

namespace {

TEST(ServerCertificate, GivesTheExpiryDayInUtc) {
    const ServiceHome home;
    const UniqueKey key = NewEllipticKey();
    home.Write("cert\\server_key.pem.tesk", ToPem(key));
    const std::pair<const char*, const char*> cases[] = {
        {"301231235959Z", "2030-12-31"},
        {"20600102000000Z", "2060-01-02"},
        {"301231235959-0100", "2031-01-01"},
    };
    for (const auto& [notAfter, date] : cases) {
        home.Write("cert\\server.pem.tesk", SelfSignedCertificate(key, notAfter));
        EXPECT_EQ(PrepareServerCertificate(""), date);
    }
}

TEST(ServerCertificate, AnUnusablePairGivesNoDateAndLogsWhy) {
    const UniqueKey key = NewEllipticKey();
    const std::string certificate = SelfSignedCertificate(key, "301231235959Z");
    const std::tuple<std::string, std::string, const char*> cases[] = {
        {"", ToPem(key), "Cannot find cert: "},
        {certificate, "", "Cannot find cert key: "},
        {certificate, ToPem(NewEllipticKey()), "Private SSL key does not match cert."},
        {certificate, ToPem(NewRsaKey()), "Private SSL key does not match cert."},
        {"no certificate", ToPem(key), "Private SSL key does not match cert."},
        {certificate, "no key", "ssl problem using key "},
        {certificate, ToPem(key, "phrase"), "ssl problem using key "},
    };
    for (const auto& [certFile, keyFile, reason] : cases) {
        const ServiceHome home({{"LogLevel", "2"}});
        home.Set("cert_name", "a.pem", "a.test");
        home.Set("key_name", "a.key", "a.test");
        if (!certFile.empty()) home.Write("cert\\a.pem", certFile);
        if (!keyFile.empty()) home.Write("cert\\a.key", keyFile);

        EXPECT_EQ(PrepareServerCertificate("a.test"), "");
        EXPECT_THAT(home.ReadLog(), testing::HasSubstr(reason));
    }
}

}  // namespace
