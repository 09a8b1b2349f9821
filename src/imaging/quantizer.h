// Octree colour quantisation: a palette of at most so many colours for the pixels of an image.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/dib.h"

class CQuantizer {
public:
    explicit CQuantizer(int colors);

    // For 1, 4, 8 and 24 bits. The result depends on the order of the pixels, which is the stored one.
    void ProcessImage(const DibView& dib);

    // The mean colour of each leaf, in the order of the tree; the remaining entries are black.
    ColorTable GetColorTable() const;

private:
    using NodeId = uint16_t;
    static constexpr NodeId kRoot = 0;
    static constexpr NodeId kNoChild = kRoot;
    static constexpr int kMaxDepth = 8;

    struct Sums {
        uint64_t pixels = 0;
        uint64_t blue = 0;
        uint64_t green = 0;
        uint64_t red = 0;
        uint64_t reserved = 0;

        void Add(const Sums& other);
        RgbQuad Mean() const;
    };

    struct Node {
        bool isLeaf = false;
        std::array<NodeId, 8> children{};
        Sums sums;
    };

    void AddColor(RgbQuad color);
    NodeId CreateNode(int level);
    void ReduceTree();
    void CollectColors(NodeId id, RgbQuad*& next) const;

    const int m_maxColors;
    const int m_colorBits;  // the level of unreduced leaves
    int m_leafCount = 0;
    std::vector<Node> m_nodes;
    std::vector<NodeId> m_freeNodes;
    std::array<std::vector<NodeId>, kMaxDepth> m_reducible;  // each level's inner nodes, the newest last
};
