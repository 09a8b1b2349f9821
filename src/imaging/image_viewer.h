// The viewer settings that a page reads and writes: the view mode and the selected images. Nothing is drawn.
#pragma once

#include <cstdint>
#include <vector>

struct ViewMode {
    uint16_t columns = 1;
    uint16_t rows = 1;

    bool operator==(const ViewMode&) const = default;
};

class CImageViewer {
public:
    ViewMode GetViewMode() const { return m_viewMode; }
    // -1, -1 is a single image and n, -1 a single row; any other count below 1 keeps the present one.
    void SetViewMode(int16_t columns, int16_t rows);

    int GetSelectedImagesCount() const { return m_selectedCount; }
    // Only changes the count; the entries are then written one by one. The caller bounds it by the number of images.
    void SetSelectedImagesCount(int count);

    // -1 and false for a position outside the selection.
    int GetSelectedImageIndex(int position) const;
    bool SetSelectedImageIndex(int position, int imageIndex);

private:
    bool IsSelectionPosition(int position) const { return position >= 0 && position < m_selectedCount; }

    ViewMode m_viewMode;
    std::vector<int> m_selected;  // may be longer than the selection: entries return when the count grows again
    int m_selectedCount = 0;
};
