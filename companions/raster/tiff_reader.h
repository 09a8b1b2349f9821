// Reads the pages of a TIFF one at a time, upright and as the decoders of coders.h would give them. Failures throw.
#pragma once

#include "raster/tiff_file.h"

class TiffReader {
public:
    // The store must outlive the reader. Throws for a file whose chain of pages leads back to a page.
    explicit TiffReader(ByteStore& store);

    // The pages that can be reached, which in a file that is cut short are not all.
    int PageCount() const { return m_pageCount; }
    // Throws when the file promises more pages than that.
    void CheckComplete() const;

    NewDib ReadPage(int index);
    // The author, description and the like of the page that was read last.
    std::vector<TiffField> ReadTexts() const;

private:
    TiffFile m_file;
    int m_pageCount = 0;
    int m_currentPage = 0;
    bool m_complete = true;
};
