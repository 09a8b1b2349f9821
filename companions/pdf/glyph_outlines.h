// The shapes of characters as PDF paths, from the first of the system's common fonts that has each.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/handles.h"

namespace pdf {

constexpr int kUnitsPerEm = 1000;

struct GlyphOutline {
    int advance = 0;
    std::string path;  // to be filled; empty for a blank
};

class GlyphOutlines {
public:
    // An empty frame for a character that no font has.
    GlyphOutline Find(char32_t character);

private:
    std::optional<GlyphOutline> FindInSelectedFont(wchar_t character) const;

    UniqueDC m_dc{::CreateCompatibleDC(nullptr)};
    std::vector<UniqueGdiObject<HFONT>> m_fonts;
};

}  // namespace pdf
