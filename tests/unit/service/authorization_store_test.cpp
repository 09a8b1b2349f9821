#include "service/authorization_store.h"

#include <gmock/gmock.h>

#include "foundation/files.h"
#include "support/service_home.h"

namespace {

using enum SiteAccessKind;
using enum SiteDecision;

std::string U32(uint32_t value) {
    return std::string(AsText(BytesOf(value)));
}

std::string Field(const std::string& text) {
    return U32(text.size()) + text;
}

class AuthorizationStore : public testing::Test {
protected:
    // The store's decision while the user would give `answer`.
    SiteDecision Check(const SSiteRequest& request, SiteDecision answer = None) {
        return CAuthorizationStore::GetInstance().CheckAuthorization(request, [&](const std::string& site, auto, auto) {
            m_askedAbout.push_back(site);
            return answer;
        });
    }

    ServiceHome m_home;
    std::vector<std::string> m_askedAbout;
};

TEST_F(AuthorizationStore, AlwaysHoldsForTheUserAndSiteAcrossRestarts) {
    Check({"ann", "HTTPS://A.test:8/page", "s1", Scanner}, AlwaysBlock);
    Check({"ann", "https://a.test:8", "s1", Camera}, AlwaysAllow);
    EXPECT_EQ(ReadTestFile(GetAuthorizationStorePath()),
              U32(1) + Field("ann") + U32(1) + Field("https://a.test:8") + U32(0) + U32(4) + U32(2));

    m_home.Restart();
    EXPECT_EQ(Check({"ann", "https://a.test:8", "s2", Scanner}, AllowOnce), AlwaysBlock);
    EXPECT_EQ(Check({"ann", "https://a.test:8", "s2", Camera}), AlwaysAllow);
    EXPECT_EQ(Check({"ann", "https://a.test:8", "s2", LocalFile}), None);
    EXPECT_EQ(Check({"bob", "https://a.test:8", "s2", Camera}), None);
    EXPECT_EQ(Check({"ann", "https://a.test:9", "s2", Camera}), None);
}

TEST_F(AuthorizationStore, OnceHoldsOnlyForTheSameUserSiteSessionAndKind) {
    Check({"ann", "http://a.test", "s1", Scanner}, AllowOnce);

    EXPECT_EQ(Check({"ann", "http://a.test", "s1", Scanner}), AllowOnce);
    EXPECT_EQ(Check({"ann", "http://evil.test", "s1", Scanner}), None);
    EXPECT_EQ(Check({"bob", "http://a.test", "s1", Scanner}), None);
    EXPECT_EQ(Check({"ann", "http://a.test", "s2", Scanner}), None);
    EXPECT_EQ(Check({"ann", "http://a.test", "s1", LocalFile}), None);
    EXPECT_FALSE(IsExistingFile(GetAuthorizationStorePath()));
}

TEST_F(AuthorizationStore, AsksAgainAfterCancelAndAfterRemoveAll) {
    const SSiteRequest pageWithoutSite{"ann", "null", "s1", Scanner};
    const SSiteRequest site{"ann", "http://a.test", "s1", Scanner};
    Check(pageWithoutSite, None);
    Check(pageWithoutSite, BlockOnce);
    Check(site, AlwaysAllow);

    CAuthorizationStore::GetInstance().RemoveAll();
    Check(pageWithoutSite);
    Check(site);

    EXPECT_THAT(m_askedAbout, testing::ElementsAre("", "", "http://a.test", "", "http://a.test"));
}

TEST_F(AuthorizationStore, ADamagedFileYieldsItsCompleteEntries) {
    const std::string whole = U32(0xFFFFFFFF) + Field("ann") + U32(0xFFFFFFFF) + Field("x") + U32(2) + U32(1) + U32(3);
    for (size_t length = 0; length <= whole.size(); ++length) {
        m_home.Write("corvantis.exception", whole.substr(0, length));
        EXPECT_EQ(Check({"ann", "x", "s1", LocalFile}), length == whole.size() ? AlwaysAllow : None) << length;
    }
    EXPECT_EQ(Check({"ann", "x", "s1", Scanner}), None) << "a stored \"once\" does not count";
}

}  // namespace
