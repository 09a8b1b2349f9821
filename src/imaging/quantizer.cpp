/*
 * Builds a palette by sorting pixels into a tree that branches eight ways, on one bit each of red,
 * green and blue per level. Pixels are added one at a time, and inner nodes are folded into leaves
 * as soon as there are more leaves than allowed; the table is then read from the leaves' means.
 * Nodes are referred to by index, since the vector may move them as it grows, and folded children
 * are reused. Sums are kept between calls, so several images can share one palette.
 */
#include "imaging/quantizer.h"

#include <algorithm>

#include "imaging/pixels.h"

namespace {

constexpr int kMinColors = 16;

// Level 0 looks at the top bits: red 0x80, green 0 and blue 0xFF give 4 + 0 + 1 = 5.
int ChildIndex(RgbQuad color, int level) {
    const int shift = 7 - level;
    return (color.red >> shift & 1) << 2 | (color.green >> shift & 1) << 1 | (color.blue >> shift & 1);
}

}  // namespace

void CQuantizer::Sums::Add(const Sums& other) {
    pixels += other.pixels;
    blue += other.blue;
    green += other.green;
    red += other.red;
    reserved += other.reserved;
}

RgbQuad CQuantizer::Sums::Mean() const {
    // The divisor is not zero, as a leaf is created only to receive a pixel at once.
    const auto mean = [this](uint64_t sum) { return static_cast<uint8_t>(sum / pixels); };
    return {mean(blue), mean(green), mean(red), mean(reserved)};
}

CQuantizer::CQuantizer(int colors)
    : m_maxColors(std::clamp(colors, kMinColors, kMaxPaletteSize)),
      m_colorBits(colors <= kMinColors ? kMaxDepth : kMaxDepth - 1) {
    // The root must come first: it gets id 0, which can mean "no child" because the root is
    // nobody's child.
    CreateNode(0);
}

void CQuantizer::ProcessImage(const DibView& dib) {
    const PixelReader pixels(dib);
    for (int y = 0; y < dib.Height(); ++y) {
        const uint8_t* row = dib.Row(y);
        for (int x = 0; x < dib.Width(); ++x) {
            AddColor(pixels.At(row, x));
            // Folding a node with a single child leaves the count as it was, so one fold may not
            // be enough.
            while (m_leafCount > m_maxColors) {
                ReduceTree();
            }
        }
    }
}

ColorTable CQuantizer::GetColorTable() const {
    ColorTable table{};
    RgbQuad* next = table.data();
    CollectColors(kRoot, next);
    return table;
}

void CQuantizer::AddColor(RgbQuad color) {
    NodeId id = kRoot;
    for (int level = 0; !m_nodes[id].isLeaf; ++level) {
        const int slot = ChildIndex(color, level);
        if (m_nodes[id].children[slot] == kNoChild) {
            // CreateNode may move the nodes, so its result is held before m_nodes is indexed.
            const NodeId child = CreateNode(level + 1);
            m_nodes[id].children[slot] = child;
        }
        id = m_nodes[id].children[slot];
    }
    m_nodes[id].sums.Add({1, color.blue, color.green, color.red, color.reserved});
}

CQuantizer::NodeId CQuantizer::CreateNode(int level) {
    if (m_freeNodes.empty()) {
        m_freeNodes.push_back(static_cast<NodeId>(m_nodes.size()));
        m_nodes.emplace_back();
    }
    const NodeId id = m_freeNodes.back();
    m_freeNodes.pop_back();

    m_nodes[id] = {};
    if (level == m_colorBits) {
        m_nodes[id].isLeaf = true;
        ++m_leafCount;
    } else {
        m_reducible[level].push_back(id);
    }
    return id;
}

// Folds the newest of the deepest inner nodes, whose children are therefore all leaves, into one leaf.
void CQuantizer::ReduceTree() {
    int level = m_colorBits - 1;
    while (m_reducible[level].empty()) {
        --level;
    }
    Node& node = m_nodes[m_reducible[level].back()];
    m_reducible[level].pop_back();

    for (const NodeId child : node.children) {
        if (child == kNoChild) continue;
        node.sums.Add(m_nodes[child].sums);
        m_freeNodes.push_back(child);
        --m_leafCount;
    }
    // The old child ids remain, but AddColor and CollectColors test isLeaf before they look at
    // them.
    node.isLeaf = true;
    ++m_leafCount;
}

void CQuantizer::CollectColors(NodeId id, RgbQuad*& next) const {
    const Node& node = m_nodes[id];
    if (node.isLeaf) {
        *next++ = node.sums.Mean();
        return;
    }
    for (const NodeId child : node.children) {
        if (child != kNoChild) CollectColors(child, next);
    }
}
