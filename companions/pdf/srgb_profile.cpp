/*
 * Assembles an ICC profile in a string: a header of fixed size, a table of tags, and the tags'
 * data. Small helpers write big-endian numbers and typed elements, from which MakeSrgbProfile
 * makes the tags. The header comes first in the profile but is built last, as it states the total
 * size.
 */
#include "pdf/srgb_profile.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace pdf {
namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kTagEntrySize = 12;
constexpr uint32_t kVersion2 = 0x02100000;
constexpr int kCurvePoints = 256;

std::string Zeros(size_t count) {
    return std::string(count, '\0');
}

std::string U16(size_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string U32(size_t value) {
    return U16(value >> 16) + U16(value);
}

// In 16.16 fixed point.
std::string Xyz(double x, double y, double z) {
    // 0.9642 becomes 63190, which is 00 00 F6 D6 in bytes.
    return U32(std::lround(x * 65536)) + U32(std::lround(y * 65536)) + U32(std::lround(z * 65536));
}

std::string D50() {
    return Xyz(0.9642, 1, 0.8249);
}

std::string Element(const char* type, const std::string& body) {
    return type + Zeros(4) + body;
}

std::string Description(const std::string& text) {
    constexpr size_t kNoTranslations = 78;
    // The length counts the closing zero, so it is 5 for "sRGB".
    return Element("desc", U32(text.size() + 1) + text + Zeros(1 + kNoTranslations));
}

// The transfer function of IEC 61966-2-1.
std::string ToneCurve() {
    std::string points = U32(kCurvePoints);
    for (int i = 0; i < kCurvePoints; ++i) {
        const double level = i / (kCurvePoints - 1.0);
        // Point 10 is level 0.0392, still on the straight part, and gives 199 of 65535.
        const double light = level <= 0.04045 ? level / 12.92 : std::pow((level + 0.055) / 1.055, 2.4);
        points += U16(std::lround(light * UINT16_MAX));
    }
    return Element("curv", points);
}

std::string Header(size_t profileSize) {
    const std::string created = U16(2000) + U16(1) + U16(1) + Zeros(6);
    std::string header = U32(profileSize) + Zeros(4) + U32(kVersion2) + "mntrRGB XYZ " + created + "acsp";
    header += Zeros(28) + D50();  // no platform, flags, device or rendering intent
    header.resize(kHeaderSize);
    return header;
}

}  // namespace

std::string MakeSrgbProfile() {
    const std::pair<const char*, std::string> tags[] = {
        {"desc", Description("sRGB")},
        {"cprt", Element("text", "No copyright" + Zeros(1))},
        {"wtpt", Element("XYZ ", D50())},
        {"rXYZ", Element("XYZ ", Xyz(0.43607, 0.22249, 0.01392))},
        {"gXYZ", Element("XYZ ", Xyz(0.38515, 0.71687, 0.09708))},
        {"bXYZ", Element("XYZ ", Xyz(0.14307, 0.06061, 0.71410))},
        {"rTRC", ToneCurve()},
        {"gTRC", ToneCurve()},
        {"bTRC", ToneCurve()},
    };
    std::string table = U32(std::size(tags));
    // Must be computed while the table holds only its count: 128 + 4 + 9 * 12 = 240.
    const size_t dataOffset = kHeaderSize + table.size() + std::size(tags) * kTagEntrySize;
    std::string data;
    for (const auto& [name, element] : tags) {
        table += name + U32(dataOffset + data.size()) + U32(element.size());
        // Elements start at multiples of four, but the table gives the size without padding: the
        // description has 95 bytes and takes up 96.
        data += element + Zeros((4 - element.size() % 4) % 4);
    }
    return Header(dataOffset + data.size()) + table + data;
}

}  // namespace pdf
