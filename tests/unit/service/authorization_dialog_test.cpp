#include "service/authorization_dialog.h"

#include <gmock/gmock.h>

namespace {

using enum SiteDecision;

constexpr int kSite = 203;
constexpr int kPrompt = 1005;

std::wstring TextOf(HWND window) {
    wchar_t text[100] = {};
    ::GetWindowTextW(window, text, std::size(text));
    return text;
}

void Click(HWND dialog, int control) {
    ::SendDlgItemMessageW(dialog, control, BM_CLICK, 0, 0);
}

TEST(AuthorizationDialog, AnswersExactlyOnceHoweverItEnds) {
    const std::pair<std::function<void(HWND)>, SiteDecision> cases[] = {
        {[](HWND dialog) { Click(dialog, IDOK); }, AllowOnce},
        {[](HWND dialog) { Click(dialog, 1002), Click(dialog, IDOK); }, AlwaysAllow},
        {[](HWND dialog) { Click(dialog, 1002), Click(dialog, 1004), Click(dialog, IDOK); }, AlwaysBlock},
        {[](HWND dialog) { Click(dialog, 1002), Click(dialog, IDCANCEL); }, None},
        {::DestroyWindow, None},
    };
    for (const auto& [act, expected] : cases) {
        std::vector<SiteDecision> answers;
        const HWND dialog = ShowAuthorizationDialog(nullptr, "http://a.test", SiteAccessKind::Scanner, 0,
                                                    [&](SiteDecision answer) { answers.push_back(answer); });
        ASSERT_TRUE(::IsWindowVisible(dialog));

        act(dialog);

        EXPECT_THAT(answers, testing::ElementsAre(expected));
        EXPECT_FALSE(::IsWindow(dialog));
    }
}

TEST(AuthorizationDialog, NamesTheSiteAndTheRequestInTheUsersLanguage) {
    const std::tuple<const char*, SiteAccessKind, uint32_t, const wchar_t*> cases[] = {
        {"http://a.test", SiteAccessKind::Scanner, 0, L"Scanner Security|http://a.test|wants to use your scanner:"},
        {"", SiteAccessKind::Camera, 8, L"相机安全|本页|想要使用你的相机："},
        {"", SiteAccessKind{77}, 9, L"File Security|This Page|wants to access your local file:"},
    };
    for (const auto& [site, kind, language, expected] : cases) {
        const HWND dialog = ShowAuthorizationDialog(nullptr, site, kind, language, [](SiteDecision) {});
        EXPECT_EQ(
            TextOf(dialog) + L'|' + TextOf(::GetDlgItem(dialog, kSite)) + L'|' + TextOf(::GetDlgItem(dialog, kPrompt)),
            expected);
        ::DestroyWindow(dialog);
    }
}

}  // namespace
