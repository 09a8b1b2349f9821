/*
 * Keeps a view mode and a selection; positions are checked against the selection's count, not
 * against the vector's length.
 */
#include "imaging/image_viewer.h"

#include <algorithm>

namespace {

constexpr int16_t kSingle = -1;
constexpr int kMinGrowth = 4;
constexpr int kMaxGrowth = 1024;

}  // namespace

void CImageViewer::SetViewMode(int16_t columns, int16_t rows) {
    if (columns > 0) m_viewMode.columns = columns;
    if (rows > 0) m_viewMode.rows = rows;
    // Only -1 for rows is special: 3, -1 gives 3 by 1, while -1, 2 keeps the columns.
    if (rows != kSingle) return;
    m_viewMode.rows = 1;
    if (columns == kSingle) m_viewMode.columns = 1;
}

void CImageViewer::SetSelectedImagesCount(int count) {
    const int capacity = static_cast<int>(m_selected.size());
    if (count <= 0) {
        m_selected.clear();
    } else if (count > capacity) {
        // Outgrowing the reserve is what forgets the entries beyond the count; pages can tell.
        const int growth = std::clamp(m_selectedCount / 8, kMinGrowth, kMaxGrowth);
        // Cutting to the old count first makes the second resize fill all later entries with 0.
        m_selected.resize(m_selectedCount);
        m_selected.resize(std::max(count, capacity + growth));
    }
    m_selectedCount = std::max(count, 0);
}

int CImageViewer::GetSelectedImageIndex(int position) const {
    return IsSelectionPosition(position) ? m_selected[position] : -1;
}

bool CImageViewer::SetSelectedImageIndex(int position, int imageIndex) {
    if (!IsSelectionPosition(position)) return false;
    m_selected[position] = imageIndex;
    return true;
}
