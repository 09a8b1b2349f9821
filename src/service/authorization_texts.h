// The words of the site-authorisation dialog in each of its languages.
#pragma once

#include <array>
#include <cstdint>

struct SAuthorizationTexts {
    struct Question {
        const wchar_t* title;
        const wchar_t* prompt;  // continues the site's name
    };

    const wchar_t* thisPage;  // in place of the name, for a page without a site
    Question scanner;
    Question localFile;
    Question camera;
    std::array<const wchar_t*, 4> choices;  // in the order of SiteDecision, from AllowOnce
    const wchar_t* ok;
    const wchar_t* cancel;
};

// English for 0 and for a language that is not known.
const SAuthorizationTexts& GetAuthorizationTexts(uint32_t language);
