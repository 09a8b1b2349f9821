// The one place through which a session reads and sets capabilities. To set one, choose it, fill in the container
// type and the values and call CapSetRouted; after a CapGet the source's answer stands in the same fields. The area
// travels whole in both state records, which is why its texts have fixed sizes (use FixedText and CopyToFixedText).
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/page_memory.h"
#include "twain/twain_types.h"

inline constexpr uint32_t kMaxCapItems = 1000;

// The items of an enumeration or an array. An item lives in the list that suits its type.
struct SCapItems {
    double values[kMaxCapItems];
    SFrame frames[kMaxCapItems];
    TW_STR255 strings[kMaxCapItems];
};

struct SCapRange {
    uint32_t itemType = 0;
    double minValue = 0;
    double maxValue = 0;
    double stepSize = 0;
    double defaultValue = 0;
    double currentValue = 0;
};

// In both headers the count and the indices are the source's or the page's word: check them against ItemCount().
struct SCapArray {
    TW_UINT16 itemType = 0;
    uint32_t numItems = 0;
};

struct SCapEnumeration {
    TW_UINT16 itemType = 0;
    uint32_t numItems = 0;
    uint32_t currentIndex = 0;
    uint32_t defaultIndex = 0;
};

class CCapWorkArea {
public:
    TW_UINT16 cap = 0;
    TW_UINT16 conType = 0;             // TWON_...
    TW_UINT16 valueType = TWTY_FIX32;  // the item type of the last answer, or the one that the caller chose

    // The single value, by its type. After CapIfSupported `value` holds the TWQC_... flags.
    double value = 0;
    TW_STR255 valueString = {};
    SFrame frame;

    SCapRange range;
    SCapArray array;
    SCapEnumeration enumeration;

    // A quarter of a megabyte that many sessions never touch, so it is made on first use.
    SCapItems& Items() const {
        if (!m_items) m_items = MakePageOwned<SCapItems>();
        return *m_items;
    }

    // How many of the items belong to the current container: at most kMaxCapItems, 0 unless it is a list.
    uint32_t ItemCount() const {
        if (conType == TWON_ARRAY) return std::min(array.numItems, kMaxCapItems);
        if (conType == TWON_ENUMERATION) return std::min(enumeration.numItems, kMaxCapItems);
        return 0;
    }

private:
    mutable PageOwned<SCapItems> m_items;
};
