// The scanner's capabilities and their negotiation.
#pragma once

#include <map>

#include "container.h"
#include "reply.h"
#include "script.h"

// The vendor's own capability, a TWTY_INT8.
inline constexpr TW_UINT16 kCapLampOffset = CAP_CUSTOMBASE + 1;

class CCapabilities {
public:
    explicit CCapabilities(const SScript& script);

    // DAT_CAPABILITY. The caller sees to it that nothing is changed while the source is enabled.
    SReply Handle(TW_UINT16 msg, TW_CAPABILITY& capability);

    // The current value of a numeric capability, also of one that the script hides from applications.
    int Value(TW_UINT16 id) const;

    // The scan area in inches, and in the units that the application chose.
    const Frame& Area() const { return m_area; }
    Frame AreaInUnits() const;
    SReply SetAreaInUnits(const Frame& frame);
    void ResetArea();

    // All numeric settings as an opaque block, for DAT_CUSTOMDSDATA.
    std::string Export() const;
    SReply Import(std::string_view settings);

private:
    struct SCapability {
        const char* label;
        TW_UINT16 conType;  // what MSG_GET answers with
        TW_UINT16 itemType;
        std::vector<Item> defaults;      // one item, unless it is an array
        std::vector<Item> choices = {};  // what may be set (none: anything); of a range: minimum, maximum, step
        bool writable = true;
        std::vector<Item> current = defaults;
    };

    void AddDeviceCapabilities();
    void AddImageCapabilities();
    SContainer Describe(const SCapability& cap, TW_UINT16 msg) const;
    SReply Set(TW_UINT16 id, const SContainer& container);
    SReply Assign(TW_UINT16 id, std::vector<Item> items);
    void FollowChange(TW_UINT16 id);
    double UnitsPerInch() const;

    const SScript& m_script;
    std::map<TW_UINT16, SCapability> m_caps;
    Frame m_area = {};
};
