// CImage: the exact turns and reflections, which only move pixels.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "imaging/bands.h"
#include "imaging/image.h"

namespace {

// Calls work(depth) with the depth as a compile-time constant.
template <class Work>
void WithDepth(int bitCount, Work work) {
    switch (bitCount) {
    case 1: return work(std::integral_constant<int, 1>());
    case 4: return work(std::integral_constant<int, 4>());
    case 8: return work(std::integral_constant<int, 8>());
    default: return work(std::integral_constant<int, 24>());
    }
}

template <int kBitCount>
void MovePixel(const uint8_t* fromRow, int fromX, uint8_t* toRow, int toX) {
    if constexpr (kBitCount == 24) {
        std::memcpy(toRow + size_t{3} * toX, fromRow + size_t{3} * fromX, 3);
    } else {
        WriteIndex(toRow, toX, kBitCount, ReadIndex(fromRow, fromX, kBitCount));
    }
}

void MirrorRow(const uint8_t* from, uint8_t* to, int width, int bitCount) {
    WithDepth(bitCount, [=](auto depth) {
        for (int x = 0; x < width; ++x) {
            MovePixel<depth>(from, width - 1 - x, to, x);
        }
    });
}

void Prefetch(const uint8_t* row, int64_t firstByte, int64_t lastByte) {
    constexpr int kCacheLine = 64;
    for (int64_t offset = firstByte; offset < lastByte + kCacheLine; offset += kCacheLine) {
        __builtin_prefetch(row + std::min(offset, lastByte));
    }
}

// Eight bytes that lie `step` apart, the first one highest. Those beyond `available` are zero.
uint64_t GatherBytes(const uint8_t* first, ptrdiff_t step, int available) {
    uint64_t bytes = 0;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        bytes = bytes << 8 | (i < available ? first[i * step] : 0);
    }
    return bytes;
}

// Transposes a square of 8 x 8 bits, one row in each byte, by swapping ever larger blocks across the diagonal.
uint64_t TransposeBits(uint64_t square) {
    const auto swapBits = [&square](int distance, uint64_t mask) {
        const uint64_t difference = (square ^ square >> distance) & mask;
        square ^= difference ^ difference << distance;
    };
    swapBits(7, 0x00AA00AA00AA00AA);
    swapBits(14, 0x0000CCCC0000CCCC);
    swapBits(28, 0x00000000F0F0F0F0);
    return square;
}

enum class Direction { Clockwise, CounterClockwise };

// A row of the target is a column of the source. Clockwise, the columns are taken from the right and read upwards;
// the other way, from the left and downwards.
class QuarterTurn {
public:
    QuarterTurn(const DibView& source, Direction direction)
        : m_source(source), m_clockwise(direction == Direction::Clockwise) {}

    void operator()(const MutableDibView& target, int first, int end) const {
        WithDepth(m_source.BitCount(), [&](auto depth) {
            if constexpr (depth == 1) {
                TurnBits(target, first, end);
            } else {
                TurnTiles<depth>(target, first, end);
            }
        });
    }

private:
    // From a target row to its source column, and just as well back.
    int Across(int position) const { return m_clockwise ? m_source.Width() - 1 - position : position; }
    const uint8_t* SourceRow(int targetX) const {
        return m_clockwise ? m_source.Row(targetX) : m_source.RowFromTop(targetX);
    }

    ptrdiff_t SourceStep() const { return (m_clockwise ? 1 : -1) * static_cast<ptrdiff_t>(m_source.Stride()); }

    // Square tiles keep the rows of both images in the processor's cache.
    template <int kBitCount>
    void TurnTiles(const MutableDibView& target, int first, int end) const {
        const uint8_t* const start = SourceRow(0);
        const ptrdiff_t step = SourceStep();
        const int width = target.Width();
        const auto [lowColumn, highColumn] = std::minmax({Across(first), Across(end - 1)});
        for (int left = 0; left < width; left += kBandRows) {
            const int right = std::min(left + kBandRows, width);
            // The processor cannot foresee reads that go down a column.
            for (int x = right; x < std::min(right + kBandRows, width); ++x) {
                Prefetch(start + x * step, int64_t{lowColumn} * kBitCount / 8, int64_t{highColumn} * kBitCount / 8);
            }
            for (int y = first; y < end; ++y) {
                const int column = Across(y);
                uint8_t* row = target.Row(y);
#pragma GCC unroll 4
                for (int x = left; x < right; ++x) {
                    MovePixel<kBitCount>(start + x * step, column, row, x);
                }
            }
        }
    }

    void TurnBits(const MutableDibView& target, int first, int end) const {
        const uint8_t* const start = SourceRow(0);
        const ptrdiff_t step = SourceStep();
        const int width = target.Width();
        const auto [lowColumn, highColumn] = std::minmax({Across(first), Across(end - 1)});
        for (int sourceByte = lowColumn / 8; sourceByte <= highColumn / 8; ++sourceByte) {
            // The rows that this byte's bits go to, the lowest bit first; null for those of another band.
            uint8_t* rows[8];
            for (int bit = 0; bit < 8; ++bit) {
                const int y = Across(sourceByte * 8 + 7 - bit);
                rows[bit] = y >= first && y < end ? target.Row(y) : nullptr;
            }
            for (int left = 0; left < width; left += 8) {
                uint64_t square = TransposeBits(GatherBytes(start + left * step + sourceByte, step, width - left));
#pragma GCC unroll 8
                for (uint8_t* row : rows) {
                    if (row) row[left >> 3] = static_cast<uint8_t>(square);
                    square >>= 8;
                }
            }
        }
    }

    const DibView& m_source;
    bool m_clockwise;
};

}  // namespace

bool CImage::RotateMultipleOf90(double angle) {
    if (!Begin()) return false;
    if (!std::isfinite(angle)) return Fail(ImageError::BadArgument);
    switch (static_cast<int>(std::fmod(angle, 360))) {
    case 0: return true;
    case 90:
    case -270: return RotateRight();
    case 180:
    case -180: return Rotate180();
    case 270:
    case -90: return RotateLeft();
    default: return false;
    }
}

bool CImage::RotateRight() {
    if (!BeginPixelWork()) return false;
    return Replace(NewLike(GetHeight(), GetWidth(), GetBitCount()), QuarterTurn(m_dib, Direction::Clockwise));
}

bool CImage::RotateLeft() {
    if (!BeginPixelWork()) return false;
    return Replace(NewLike(GetHeight(), GetWidth(), GetBitCount()), QuarterTurn(m_dib, Direction::CounterClockwise));
}

bool CImage::Rotate180() {
    return Reflect({.leftToRight = true, .topToBottom = true});
}

bool CImage::Mirror() {
    return Reflect({.leftToRight = true});
}

bool CImage::Flip() {
    return Reflect({.topToBottom = true});
}

bool CImage::Reflect(Reflection reflection) {
    if (!BeginPixelWork()) return false;
    NewDib result = NewLike(GetWidth(), GetHeight(), GetBitCount());
    return Replace(std::move(result), [&](const MutableDibView& target, int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint8_t* from = reflection.topToBottom ? m_dib.RowFromTop(y) : m_dib.Row(y);
            if (reflection.leftToRight) {
                MirrorRow(from, target.Row(y), GetWidth(), GetBitCount());
            } else {
                std::memcpy(target.Row(y), from, m_dib.Stride());
            }
        }
    });
}
