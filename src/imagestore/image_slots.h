// The images of a list in their order, found by index, id or uid without a search. The list's lock guards it, and
// the list checks every index that it passes in.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "imagestore/cached_image.h"

class ImageSlots {
public:
    int32_t Count() const { return static_cast<int32_t>(m_order.size()); }
    bool Contains(int32_t index) const { return index >= 0 && index < Count(); }
    const CCachedImagePtr& operator[](int32_t index) const { return m_order[index]->image; }

    // kNoImage when there is none.
    int32_t IndexOfId(int32_t id) const;
    int32_t IdOfUid(std::string_view uid) const;

    void Insert(int32_t index, CCachedImagePtr image);
    CCachedImagePtr Remove(int32_t index);
    void Move(int32_t from, int32_t to);
    void Swap(int32_t a, int32_t b);

private:
    struct Slot {
        CCachedImagePtr image;
        int32_t index = 0;
    };

    void RenumberFrom(int32_t index);

    std::unordered_map<int32_t, Slot> m_byId;
    std::unordered_map<std::string_view, int32_t> m_idOfUid;  // the texts are the records' own
    std::vector<Slot*> m_order;
};
