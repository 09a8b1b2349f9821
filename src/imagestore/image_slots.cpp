/*
 * Keeps each image in a slot of a map by id, with the order as a vector of pointers to those
 * slots. The pointers hold because an unordered_map does not move its elements when it grows. A
 * change of order has to renumber the slots that it shifts, or IndexOfId would give stale indexes.
 */
#include "imagestore/image_slots.h"

#include <algorithm>
#include <utility>

#include "imagestore/image_events.h"

int32_t ImageSlots::IndexOfId(int32_t id) const {
    const auto found = m_byId.find(id);
    return found == m_byId.end() ? kNoImage : found->second.index;
}

int32_t ImageSlots::IdOfUid(std::string_view uid) const {
    const auto found = m_idOfUid.find(uid);
    return found == m_idOfUid.end() ? kNoImage : found->second;
}

void ImageSlots::Insert(int32_t index, CCachedImagePtr image) {
    const int32_t id = image->Id();
    const std::string_view uid = image->Uid();
    try {
        // The key views the record's own text. The record moves into its slot last, so the
        // clean-up can still read that text if a step throws.
        m_idOfUid[uid] = id;
        Slot& slot = m_byId[id];
        m_order.insert(m_order.begin() + index, &slot);
        slot.image = std::move(image);
    } catch (...) {
        m_idOfUid.erase(uid);
        m_byId.erase(id);
        throw;
    }
    RenumberFrom(index);
}

CCachedImagePtr ImageSlots::Remove(int32_t index) {
    // Held to the end, since erasing the uid still reads the record's text.
    CCachedImagePtr image = std::move(m_order[index]->image);
    m_order.erase(m_order.begin() + index);
    m_idOfUid.erase(image->Uid());
    m_byId.erase(image->Id());
    RenumberFrom(index);
    return image;
}

void ImageSlots::Move(int32_t from, int32_t to) {
    Slot* slot = m_order[from];
    // `to` counts in the finished order: in A B C D, moving 0 to 2 gives B C A D.
    m_order.erase(m_order.begin() + from);
    m_order.insert(m_order.begin() + to, slot);
    RenumberFrom(std::min(from, to));
}

void ImageSlots::Swap(int32_t a, int32_t b) {
    std::swap(m_order[a], m_order[b]);
    std::swap(m_order[a]->index, m_order[b]->index);
}

void ImageSlots::RenumberFrom(int32_t index) {
    for (; index < Count(); ++index) {
        m_order[index]->index = index;
    }
}
