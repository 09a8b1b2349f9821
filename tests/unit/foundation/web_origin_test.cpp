/*
 * Two tables of cases drive CanonicalOrigin, which takes a bare origin, and a third drives
 * WebOriginOfUrl, which takes a whole URL. Both give an optional that is empty for refused input,
 * so the tables with mixed outcomes turn an empty result into the word "refused" and compare plain
 * text. The two differ in tolerance: a path, query or user name makes CanonicalOrigin refuse,
 * while WebOriginOfUrl strips it. Each failure prints the input that caused it.
 */
#include "foundation/web_origin.h"

#include <gtest/gtest.h>

namespace {

TEST(WebOrigin, AnOriginIsWrittenAsBrowsersSendIt) {
    // A port is dropped only if its value is the default of its own scheme, so 080 vanishes for
    // http but stays as 80 for https. In IPv6 the longest run of zero groups becomes "::", and the
    // first one on a tie: 1:0:0:2:0:0:3:4 gives 1::2:0:0:3:4. IPv4 may be short, hexadecimal or a
    // single number: 2130706433 is 0x7F000001, hence 127.0.0.1. A final dot goes from a numeric
    // host but stays on a name.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"http://d.test:80", "http://d.test"},
        {"https://b.test:443/", "https://b.test"},
        {"http://a.test:080", "http://a.test"},
        {"https://a.test:0443", "https://a.test"},
        {"https://a.test:080", "https://a.test:80"},
        {"HTTPS://A.Test:8443", "https://a.test:8443"},
        {"https://b.test:80", "https://b.test:80"},
        {"http://a.test:00000000000000000080", "http://a.test"},
        {"https://[::1]:443", "https://[::1]"},
        {"http://[0:0:0:0:0:0:0:1]:8080", "http://[::1]:8080"},
        {"http://[2001:DB8:0:0:1:0:0:1]", "http://[2001:db8::1:0:0:1]"},
        {"http://[1:0:0:2:0:0:0:3]", "http://[1:0:0:2::3]"},
        {"http://[1:0:0:2:0:0:3:4]", "http://[1::2:0:0:3:4]"},
        {"http://[::ffff:127.0.0.1]", "http://[::ffff:7f00:1]"},
        {"http://[1::]", "http://[1::]"},
        {"http://127.1:8000", "http://127.0.0.1:8000"},
        {"http://0x7F.0.0.01", "http://127.0.0.1"},
        {"http://2130706433.", "http://127.0.0.1"},
        {"http://localhost.", "http://localhost."},
    };
    for (const auto& [given, canonical] : cases) {
        EXPECT_EQ(CanonicalOrigin(given).value_or("refused"), canonical) << given;
    }
}

TEST(WebOrigin, WhatIsNoOriginOfAPageIsRefused) {
    for (const std::string_view text : {"a.test",
                                        "://a.test",
                                        "null",
                                        "",
                                        "http://",
                                        "http://:80",
                                        "ftp://a.test",
                                        "ws://a.test",
                                        "file:///c:/a",
                                        "chrome://settings",
                                        "http:/a.test",
                                        "https://a.test/app",
                                        "https://a.test//",
                                        "https://a.test?x",
                                        "https://a.test#x",
                                        "http://user@a.test",
                                        "http://user:pw@a.test",
                                        "http://a.test:",
                                        "http://a.test:0",
                                        "http://a.test:65536",
                                        "http://a.test:-1",
                                        "http://a.test:+80",
                                        "http://a.test: 80",
                                        "http://a.test:abc",
                                        "http://a test",
                                        "http://a.tést",
                                        "http://a%2etest",
                                        "http://[::1",
                                        "http://[::1]x",
                                        "http://[1::2::3]",
                                        "http://[1:2:3:4:5:6:7:8:9]",
                                        "http://[1:2:3]",
                                        "http://[12345::]",
                                        "http://[::g]",
                                        "http://[::1.2.3]",
                                        "http://[::01.2.3.4]",
                                        "http://[1.2.3.4::]",
                                        "http://256.0.0.1",
                                        "http://1.2.3.4.5",
                                        "http://1.2.3.09",
                                        "http://a.0x",
                                        "http://4294967296"}) {
        EXPECT_EQ(CanonicalOrigin(text), std::nullopt) << text;
    }
}

TEST(WebOrigin, AUrlHasTheOriginThatBrowsersSendForItsPage) {
    // A name outside ASCII becomes its xn-- form here, although CanonicalOrigin refuses such a
    // host. The byte \xFF can't occur in UTF-8, so that host has no such form. The dot after it
    // also ends the hex escape, which would otherwise take in any hex digits that follow.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"https://a.test:443/view?options=x", "https://a.test"},
        {"HTTP://User:Pw@A.Test:80/", "http://a.test"},
        {"http://a.test?x=1", "http://a.test"},
        {"http://a.test#top", "http://a.test"},
        {"http://a.test:8080", "http://a.test:8080"},
        {"https://[::1]:443/a", "https://[::1]"},
        {"http://bücher.test:81/ü", "http://xn--bcher-kva.test:81"},
        {"http://localhost./", "http://localhost."},
        {"http://a.test:0/", "refused"},
        {"http://\xFF.test/", "refused"},
        {"ftp://a.test/", "refused"},
        {"a.test/x", "refused"},
    };
    for (const auto& [url, origin] : cases) {
        EXPECT_EQ(WebOriginOfUrl(url).value_or("refused"), origin) << url;
    }
}

}  // namespace
