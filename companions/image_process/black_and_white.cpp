#include <algorithm>
#include <charconv>
#include <cmath>
#include <ranges>

#include "operations.h"

namespace {

enum Mode { kGlobalThreshold = 0, kAdaptiveThreshold = 1 };
constexpr int kGaussianMethod = 1;
constexpr int kMiddleGray = 127;

// Leptonica sums a box in 32 bits.
constexpr int kMaxBoxRadius = 2000;

std::vector<int> ParseNumbers(std::string_view text) {
    std::vector<int> numbers;
    for (const auto field : std::views::split(text, ';')) {
        const auto [end, error] = std::from_chars(field.begin(), field.end(), numbers.emplace_back());
        if (error != std::errc{} || end != field.end()) throw RasterError("malformed conversion mode");
    }
    return numbers;
}

// Otsu's split of the histogram. A page of one tone has none, and is white if that tone is light.
int AutomaticThreshold(PIX* gray) {
    const UniqueLeptonica<NUMA, numaDestroy> histogram(pixGetGrayHistogram(gray, 1));
    int split = 0;
    float darkCount = 0;
    float lightCount = 0;
    if (!histogram ||
        numaSplitDistribution(histogram.get(), 0, &split, nullptr, nullptr, &darkCount, &lightCount, nullptr)) {
        throw RasterError("cannot make a histogram");
    }
    return darkCount > 0 && lightCount > 0 ? split : kMiddleGray;
}

UniquePix BoxMean(PIX* gray, int radius) {
    // Leptonica needs the box to be smaller than the image.
    const auto limit = [radius](int side) { return std::min({radius, (side - 2) / 2, kMaxBoxRadius}); };
    return Own(pixBlockconv(gray, limit(pixGetWidth(gray)), limit(pixGetHeight(gray))));
}

// Three box filters in a row are all but a Gaussian, at a cost that does not grow with the block. Theirs has the
// variance radius * (radius + 1); the block is to span three deviations on either side.
UniquePix GaussianMean(PIX* gray, int blockSize) {
    const double deviation = blockSize / 6.0;
    const int radius = std::max(1, static_cast<int>(std::lround(std::sqrt(deviation * deviation + 0.25) - 0.5)));
    return BoxMean(BoxMean(BoxMean(gray, radius).get(), radius).get(), radius);
}

// The order of the pixels within a word is the same in every image, so rows can be treated as plain bytes.
std::span<uint8_t> PixelBytes(PIX* gray) {
    return {reinterpret_cast<uint8_t*>(pixGetData(gray)), sizeof(l_uint32) * pixGetWpl(gray) * pixGetHeight(gray)};
}

}  // namespace

UniquePix ToBlackAndWhite(PIX* image, std::string_view mode) {
    const std::vector<int> numbers = ParseNumbers(mode);
    UniquePix result = Own(pixConvertTo8(image, FALSE));
    const std::span<uint8_t> pixels = PixelBytes(result.get());

    if (numbers.size() == 2 && numbers[0] == kGlobalThreshold) {
        const int threshold = numbers[1] >= 0 && numbers[1] <= 255 ? numbers[1] : AutomaticThreshold(result.get());
        std::ranges::transform(pixels, pixels.begin(), [=](int level) { return level > threshold ? 255 : 0; });
    } else if (numbers.size() == 4 && numbers[0] == kAdaptiveThreshold) {
        const int blockSize = std::max(numbers[2], 3);
        const int offset = numbers[3];
        const UniquePix means = numbers[1] == kGaussianMethod ? GaussianMean(result.get(), blockSize)
                                                              : BoxMean(result.get(), blockSize / 2);
        std::ranges::transform(pixels, PixelBytes(means.get()), pixels.begin(),
                               [=](int level, int mean) { return mean - level < offset ? 255 : 0; });
    } else {
        throw RasterError("unknown conversion mode");
    }
    return result;
}
