/*
 * Keeps the table of TWAIN capabilities of the virtual scanner and answers the messages that read
 * or change them. The constructor fills the table from the script; Handle checks a message and
 * either describes a capability as a container or passes new values through Set to Assign. After a
 * change, FollowChange updates the capabilities that depend on it. The scan area is kept in inches
 * in m_area, and ICAP_FRAMES only mirrors it in the current units. Export and Import carry the
 * numeric settings as text and use the same checks.
 */
#include "capabilities.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "extended_info.h"
#include "foundation/string_utils.h"
#include "page_painter.h"

namespace {

// In inches, like the paper sizes below and m_area.
constexpr double kBedWidth = 8.5;
constexpr double kBedHeight = 14;
constexpr double kCentimetersPerInch = 2.54;
constexpr std::string_view kSettingsMark = "VSCAN1";

struct SPaper {
    TW_UINT16 size;
    double width;
    double height;
};

// The default of ICAP_FRAMES takes A4 by its position, so that row has to stay second. TWSS_NONE
// stands for the whole bed.
constexpr SPaper kPapers[] = {
    {TWSS_NONE, kBedWidth, kBedHeight},
    {TWSS_A4, 8.268, 11.693},
    {TWSS_USLETTER, 8.5, 11},
    {TWSS_USLEGAL, 8.5, 14},
    {TWSS_A5, 5.827, 8.268},
    {TWSS_A6, 4.134, 5.827},
    {TWSS_BUSINESSCARD, 3.5, 2},
};

// Numeric values are held as double whatever their TWAIN type, so Value and the comparisons need
// no case for each type.
std::vector<Item> Numbers(std::span<const int> numbers) {
    std::vector<Item> items;
    for (const int number : numbers) {
        items.emplace_back(static_cast<double>(number));
    }
    return items;
}

std::vector<Item> Numbers(std::initializer_list<int> numbers) {
    return Numbers(std::span(numbers.begin(), numbers.size()));
}

std::vector<Item> Column(const auto& rows, auto field) {
    std::vector<Item> items;
    for (const auto& row : rows) {
        items.emplace_back(static_cast<double>(std::invoke(field, row)));
    }
    return items;
}

bool Contains(const std::vector<Item>& items, const Item& item) {
    return std::ranges::find(items, item) != items.end();
}

// Gives the size of the list when the item is not in it.
TW_UINT32 IndexOf(const std::vector<Item>& items, const Item& item) {
    return static_cast<TW_UINT32>(std::ranges::find(items, item) - items.begin());
}

// The items that a container asks to make current.
std::vector<Item> ChosenItems(const SContainer& container) {
    // An enumeration carries its whole list and marks one entry. A range ends with its current
    // value, as Describe also writes it. Other containers hold just the wanted items.
    if (container.conType == TWON_ENUMERATION) return {container.items[container.currentIndex]};
    if (container.conType == TWON_RANGE) return {container.items.back()};
    return container.items;
}

Frame Scaled(Frame frame, double factor) {
    for (double& side : frame) {
        side *= factor;
    }
    return frame;
}

}  // namespace

CCapabilities::CCapabilities(const SScript& script) : m_script(script) {
    AddDeviceCapabilities();
    AddImageCapabilities();

    // Added before the loop, so the list of supported capabilities includes itself.
    SCapability& supported = m_caps[CAP_SUPPORTEDCAPS] = {"Capabilities", TWON_ARRAY, TWTY_UINT16, {}, {}, false};
    for (const auto& [id, cap] : m_caps) {
        if (!script.unsupported.contains(id)) supported.defaults.emplace_back(static_cast<double>(id));
    }
    supported.current = supported.defaults;
    // Brings the bit depth in line with the pixel type; ResetArea then sets the area that
    // ICAP_FRAMES shows.
    FollowChange(ICAP_PIXELTYPE);
    ResetArea();
}

void CCapabilities::AddDeviceCapabilities() {
    // An option can be switched both ways unless its choices are narrowed afterwards.
    const auto option = [this](TW_UINT16 id, const char* label, bool on) {
        m_caps[id] = {label, TWON_ONEVALUE, TWTY_BOOL, Numbers({on}), Numbers({false, true})};
    };
    // A fact is read-only: Handle refuses to set or reset it.
    const auto fact = [this](TW_UINT16 id, const char* label, TW_UINT16 itemType, const Item& value) {
        m_caps[id] = {label, TWON_ONEVALUE, itemType, {value}, {}, false};
    };

    option(CAP_FEEDERENABLED, "Use feeder", true);
    // Without a flatbed the feeder cannot be switched off: Assign finds no 0 among the choices and
    // answers TWCC_BADVALUE. Duplex is narrowed in the same way below.
    if (!m_script.flatbed) m_caps[CAP_FEEDERENABLED].choices = Numbers({true});
    option(CAP_AUTOFEED, "Feed automatically", true);
    option(CAP_AUTOSCAN, "Scan ahead", false);
    option(CAP_FEEDPAGE, "Feed page", false);
    option(CAP_REWINDPAGE, "Rewind page", false);
    option(CAP_DUPLEXENABLED, "Both sides", false);
    if (!m_script.duplex) m_caps[CAP_DUPLEXENABLED].choices = Numbers({false});
    option(CAP_INDICATORS, "Show progress", true);
    option(ICAP_AUTOBRIGHT, "Automatic brightness", false);
    option(ICAP_AUTOMATICDESKEW, "Straighten", false);
    option(ICAP_AUTOMATICBORDERDETECTION, "Detect borders", false);
    option(ICAP_UNDEFINEDIMAGESIZE, "Unknown length", false);
    option(ICAP_EXTIMAGEINFO, "Extended information", true);

    fact(CAP_FEEDERLOADED, "Paper loaded", TWTY_BOOL, m_script.sheets > 0 ? 1.0 : 0.0);
    fact(CAP_PAPERDETECTABLE, "Paper sensor", TWTY_BOOL, 1.0);
    fact(CAP_UICONTROLLABLE, "Works without dialog", TWTY_BOOL, 1.0);
    fact(CAP_ENABLEDSUIONLY, "Settings dialog", TWTY_BOOL, 1.0);
    fact(CAP_DEVICEONLINE, "Online", TWTY_BOOL, 1.0);
    fact(CAP_CUSTOMDSDATA, "Stored settings", TWTY_BOOL, 1.0);
    fact(CAP_DUPLEX, "Duplex unit", TWTY_UINT16, static_cast<double>(m_script.duplex ? TWDX_1PASSDUPLEX : TWDX_NONE));
    fact(CAP_SERIALNUMBER, "Serial number", TWTY_STR255, "VS-0001");
    fact(ICAP_PHYSICALWIDTH, "Bed width", TWTY_FIX32, kBedWidth);
    fact(ICAP_PHYSICALHEIGHT, "Bed height", TWTY_FIX32, kBedHeight);

    // Has no choices, so the limits on the page count are checked in Assign.
    m_caps[CAP_XFERCOUNT] = {"Pages to scan", TWON_ONEVALUE, TWTY_INT16, Numbers({-1})};
    m_caps[CAP_AUTHOR] = {"Author", TWON_ONEVALUE, TWTY_STR128, {""}};
    m_caps[CAP_ALARMS] = {"Alarms", TWON_ARRAY, TWTY_UINT16, Numbers({TWAL_JAM}),
                          Numbers({TWAL_FEEDERERROR, TWAL_DOUBLEFEED, TWAL_JAM})};
    m_caps[kCapLampOffset] = {"Lamp offset", TWON_ONEVALUE, TWTY_INT8, Numbers({-3})};
}

void CCapabilities::AddImageCapabilities() {
    // The first choice is the default.
    const auto choice = [this](TW_UINT16 id, const char* label, const std::vector<Item>& choices) {
        m_caps[id] = {label, TWON_ENUMERATION, TWTY_UINT16, {choices.front()}, choices};
    };
    // The choices of a range are not a list of values but minimum, maximum and step, and Assign
    // reads them by position.
    const auto range = [this](TW_UINT16 id, const char* label, TW_UINT16 itemType, int value, int min, int max) {
        m_caps[id] = {label, TWON_RANGE, itemType, Numbers({value}), Numbers({min, max, 1})};
    };

    choice(ICAP_XFERMECH, "Transfer", Numbers({TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY}));
    choice(ICAP_COMPRESSION, "Compression", Numbers({TWCP_NONE, TWCP_JPEG}));
    choice(ICAP_IMAGEFILEFORMAT, "File format", Numbers({TWFF_BMP, TWFF_JFIF, TWFF_PNG}));
    choice(ICAP_UNITS, "Units", Numbers({TWUN_INCHES, TWUN_CENTIMETERS}));
    choice(ICAP_PIXELFLAVOR, "Meaning of zero", Numbers({TWPF_CHOCOLATE, TWPF_VANILLA}));
    // Offers a single depth, which FollowChange replaces whenever the pixel type changes.
    choice(ICAP_BITDEPTH, "Bit depth", Numbers({BitDepthOf(m_script.pixelType)}));

    for (const auto& [id, label] :
         {std::pair(ICAP_XRESOLUTION, "Horizontal resolution"), std::pair(ICAP_YRESOLUTION, "Vertical resolution")}) {
        // A script that lists resolutions gets an enumeration of just those; otherwise any whole
        // number from 25 to 1200 can be set.
        if (m_script.resolutions.empty()) {
            range(id, label, TWTY_FIX32, m_script.resolution, 25, 1200);
        } else {
            m_caps[id] = {label, TWON_ENUMERATION, TWTY_FIX32, Numbers({m_script.resolution}),
                          Numbers(m_script.resolutions)};
        }
    }
    range(ICAP_BRIGHTNESS, "Brightness", TWTY_FIX32, 0, -1000, 1000);
    range(ICAP_CONTRAST, "Contrast", TWTY_FIX32, 0, -1000, 1000);
    range(ICAP_JPEGQUALITY, "JPEG quality", TWTY_INT16, 85, 1, 100);

    m_caps[ICAP_PIXELTYPE] = {"Colour mode", TWON_ENUMERATION, TWTY_UINT16, Numbers({m_script.pixelType}),
                              Numbers(m_script.pixelTypes)};
    // The choices come from kPapers itself, so ResetArea finds a row for every size that Assign
    // lets through.
    m_caps[ICAP_SUPPORTEDSIZES] = {"Paper size", TWON_ENUMERATION, TWTY_UINT16, Numbers({TWSS_A4}),
                                   Column(kPapers, &SPaper::size)};
    m_caps[ICAP_HALFTONES] = {"Halftone", TWON_ENUMERATION, TWTY_STR32, {"None"}, {"None", "Bayer", "Spiral"}};
    // Some drivers list the frames that they scan, one for a single area, where others give a single value.
    m_caps[ICAP_FRAMES] = {"Scan area",
                           m_script.framesEnumerated ? TWON_ENUMERATION : TWON_ONEVALUE,
                           TWTY_FRAME,
                           {Frame{0, 0, kPapers[1].width, kPapers[1].height}}};
    m_caps[ICAP_AUTODISCARDBLANKPAGES] = {"Skip blank pages", TWON_ONEVALUE, TWTY_INT32, Numbers({TWBP_DISABLE})};
    m_caps[ICAP_SUPPORTEDEXTIMAGEINFO] = {
        "Extended items", TWON_ARRAY, TWTY_UINT16, Column(kSupportedExtendedInfo, std::identity()), {}, false};
}

// Only for capabilities that hold a number and at least one item; text or a frame would make
// std::get throw. Fractions are cut off.
int CCapabilities::Value(TW_UINT16 id) const {
    return static_cast<int>(std::get<double>(m_caps.at(id).current.front()));
}

SReply CCapabilities::Handle(TW_UINT16 msg, TW_CAPABILITY& capability) {
    const TW_UINT16 id = capability.Cap;
    // Comes first, so a capability that the script hides behaves like an unknown one for every
    // message.
    if (!m_caps.contains(id) || m_script.unsupported.contains(id)) return Failure(TWCC_CAPUNSUPPORTED);
    SCapability& cap = m_caps.at(id);
    if ((msg == MSG_SET || msg == MSG_RESET) && !cap.writable) return Failure(TWCC_CAPBADOPERATION);

    switch (msg) {
    case MSG_SET: {
        const std::optional<SContainer> container = SContainer::Read(capability);
        return container ? Set(id, *container) : Failure(TWCC_BADVALUE);
    }
    case MSG_RESET:
        cap.current = cap.defaults;
        // Resetting the frames goes back to the chosen paper, not to the stored default that was
        // just assigned: ResetArea overwrites it. The other capabilities only update what depends
        // on them. The case then falls through to return the new current value.
        id == ICAP_FRAMES ? ResetArea() : FollowChange(id);
        [[fallthrough]];
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT:
    case MSG_QUERYSUPPORT:
    case MSG_GETLABEL:
    case MSG_GETHELP:
    case MSG_GETLABELENUM: Describe(cap, msg).Write(capability); return kSuccess;
    default: return Failure(TWCC_BADPROTOCOL);
    }
}

SContainer CCapabilities::Describe(const SCapability& cap, TW_UINT16 msg) const {
    if (msg == MSG_QUERYSUPPORT) {
        // Even a read-only capability can be queried in all these ways; only setting and resetting
        // depend on writable.
        constexpr int kReads = TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT | TWQC_GETLABEL | TWQC_GETHELP;
        constexpr int kWrites = TWQC_SET | TWQC_RESET;
        return {TWON_ONEVALUE, TWTY_INT32, Numbers({cap.writable ? kReads | kWrites : kReads})};
    }
    if (msg == MSG_GETLABEL) return {TWON_ONEVALUE, TWTY_STR255, {cap.label}};
    if (msg == MSG_GETHELP)
        return {TWON_ONEVALUE, TWTY_STR255, {FormatString("%s of the virtual scanner.", cap.label)}};
    if (msg == MSG_GETLABELENUM) {
        SContainer labels = {TWON_ARRAY, TWTY_STR255};
        // Only an enumeration has labels, numbered from 1, such as "Colour mode 1"; for any other
        // type the loop does not run and the array stays empty.
        while (cap.conType == TWON_ENUMERATION && labels.items.size() < cap.choices.size()) {
            labels.items.emplace_back(FormatString("%s %zu", cap.label, labels.items.size() + 1));
        }
        return labels;
    }

    const std::vector<Item>& items = msg == MSG_GETDEFAULT ? cap.defaults : cap.current;
    if (cap.conType == TWON_ARRAY) return {TWON_ARRAY, cap.itemType, items};
    // Only MSG_GET shows the whole enumeration or range. Current, default and reset give a single
    // value, and arrays were returned in full above.
    if (msg != MSG_GET || cap.conType == TWON_ONEVALUE) return {TWON_ONEVALUE, cap.itemType, items};

    // An enumeration without choices lists what is current.
    if (cap.choices.empty()) return {cap.conType, cap.itemType, items, 0, 0};
    SContainer all = {cap.conType, cap.itemType, cap.choices, IndexOf(cap.choices, items.front()),
                      IndexOf(cap.choices, cap.defaults.front())};
    // Completes minimum, maximum and step with default and current, so untouched brightness reads
    // -1000, 1000, 1, 0, 0. ChosenItems relies on current being last.
    if (cap.conType == TWON_RANGE) all.items.insert(all.items.end(), {cap.defaults.front(), items.front()});
    return all;
}

SReply CCapabilities::Set(TW_UINT16 id, const SContainer& container) {
    const SCapability& cap = m_caps.at(id);
    // A fixed-point capability also takes integers: the item types below TWTY_BOOL are the integer
    // ones. Otherwise the type has to match exactly.
    const bool rightType =
        container.itemType == cap.itemType || (cap.itemType == TWTY_FIX32 && container.itemType < TWTY_BOOL);
    // A single value is accepted for any capability, unless the script asks for a scanner that
    // insists on its own container type.
    const bool rightContainer =
        container.conType == cap.conType || (container.conType == TWON_ONEVALUE && !m_script.ownContainersOnly);
    return rightType && rightContainer ? Assign(id, ChosenItems(container)) : Failure(TWCC_BADVALUE);
}

// The one way in for new values, for Set as well as Import. Nothing is stored until the checks
// have passed.
SReply CCapabilities::Assign(TW_UINT16 id, std::vector<Item> items) {
    if (id == ICAP_FRAMES) return SetAreaInUnits(std::get<Frame>(items.front()));
    // -1 means all pages and positive numbers are counts; 0 and anything below -1 are refused.
    if (id == CAP_XFERCOUNT && (items.front() == Item(0.0) || items.front() < Item(-1.0)))
        return Failure(TWCC_BADVALUE);

    SCapability& cap = m_caps.at(id);
    SReply reply = kSuccess;
    if (cap.conType == TWON_RANGE) {
        // Checked before rounding, so 1200.4 is refused for a maximum of 1200 and not rounded into
        // the range.
        if (items.front() < cap.choices[0] || items.front() > cap.choices[1]) return Failure(TWCC_BADVALUE);
        const Item onStep = std::round(std::get<double>(items.front()));
        // The exchange stores the rounded value and compares the old one with it: 300.4 becomes
        // 300 and is answered with TWRC_CHECKSTATUS, while 300 gives plain success.
        if (std::exchange(items.front(), onStep) != onStep) reply.returnCode = TWRC_CHECKSTATUS;
    } else if (!cap.choices.empty() && !std::ranges::all_of(items, std::bind_front(Contains, cap.choices))) {
        return Failure(TWCC_BADVALUE);
    }
    cap.current = std::move(items);
    // Has to follow the assignment, since it reads the new value back through Value.
    FollowChange(id);
    return reply;
}

void CCapabilities::FollowChange(TW_UINT16 id) {
    // A new paper size replaces a custom area. ResetArea calls back with ICAP_FRAMES, which gets
    // past this line, so the two do not call each other endlessly.
    if (id == ICAP_SUPPORTEDSIZES) return ResetArea();
    if (id == ICAP_PIXELTYPE) {
        SCapability& depth = m_caps.at(ICAP_BITDEPTH);
        // Choices, default and current change together, so the old depth can no longer be chosen
        // or come back with a reset.
        depth.choices = depth.defaults = depth.current = Numbers({BitDepthOf(Value(ICAP_PIXELTYPE))});
    }
    // Runs for every other change too, so switching the units converts the frame at once: A4 goes
    // from 8.268 x 11.693 inches to about 21.0 x 29.7 centimetres.
    m_caps.at(ICAP_FRAMES).current = {AreaInUnits()};
}

double CCapabilities::UnitsPerInch() const {
    return Value(ICAP_UNITS) == TWUN_CENTIMETERS ? kCentimetersPerInch : 1;
}

Frame CCapabilities::AreaInUnits() const {
    return Scaled(m_area, UnitsPerInch());
}

SReply CCapabilities::SetAreaInUnits(const Frame& frame) {
    // Converted to inches first, so the limits of the bed hold for both units.
    const Frame area = Scaled(frame, 1 / UnitsPerInch());
    const auto [left, top, right, bottom] = area;
    // The area may touch the edges of the bed but not cross them, and it must not be empty.
    if (left < 0 || top < 0 || right <= left || bottom <= top || right > kBedWidth || bottom > kBedHeight) {
        return Failure(TWCC_BADVALUE);
    }
    m_area = area;
    // Writes the frame back to ICAP_FRAMES from m_area, so the two cannot drift apart.
    FollowChange(ICAP_FRAMES);
    return kSuccess;
}

void CCapabilities::ResetArea() {
    // Dereferenced without a check, because only sizes from kPapers can be current.
    const SPaper& paper = *std::ranges::find(kPapers, Value(ICAP_SUPPORTEDSIZES), &SPaper::size);
    m_area = {0, 0, paper.width, paper.height};
    FollowChange(ICAP_FRAMES);
}

// Produces the mark followed by pairs of number and value; a page count left at -1 adds ";1=-1".
// Values are written as whole numbers.
std::string CCapabilities::Export() const {
    std::string settings(kSettingsMark);
    for (const auto& [id, cap] : m_caps) {
        // The way of transfer is the application's own business.
        const bool isSetting = cap.writable && cap.conType != TWON_ARRAY && cap.itemType <= TWTY_FIX32;
        // Arrays are left out because Value reads just the first item; text and frames because
        // their types lie above TWTY_FIX32. A custom scan area is therefore not part of the
        // settings.
        if (isSetting && id != ICAP_XFERMECH) settings += FormatString(";%d=%d", id, Value(id));
    }
    return settings;
}

// Applies the settings one by one in the order of the text, so those before a refused one stay in
// force.
SReply CCapabilities::Import(std::string_view settings) {
    if (!settings.starts_with(kSettingsMark)) return Failure(TWCC_BADVALUE);
    for (const std::string& setting : SplitString(settings, ';')) {
        TW_UINT16 id = 0;
        int value = 0;
        // Also skips the mark itself, which is the first piece of the split text.
        if (std::sscanf(setting.c_str(), "%hu=%d", &id, &value) != 2) continue;
        const auto cap = m_caps.find(id);
        // Keeps numbers away from text and frames, for which Assign expects another kind of item.
        if (cap == m_caps.end() || !cap->second.writable || cap->second.itemType > TWTY_FIX32)
            return Failure(TWCC_BADVALUE);
        // Only a failure ends the import; TWRC_CHECKSTATUS would count as accepted.
        if (const SReply reply = Assign(id, Numbers({value})); reply.returnCode == TWRC_FAILURE) return reply;
    }
    return kSuccess;
}
