// A printer's device context and its spooler calls, and where an image goes on its sheet.
#pragma once

#include <cstdint>

#include "foundation/handles.h"

class DibView;

struct PrintRequest {
    uint16_t fromPage = 1;
    uint16_t toPage = 1;
    uint16_t copies = 1;
};

// The printable area in device pixels, and how many of them make an inch.
struct Sheet {
    int width = 0;
    int height = 0;
    int xDpi = 0;
    int yDpi = 0;
};

struct SheetPlacement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const SheetPlacement&) const = default;
};

// Centred and at its true size; shrunk to fit when that is too large, but never enlarged.
SheetPlacement PlaceOnSheet(const BITMAPINFOHEADER& image, const Sheet& sheet);

class Printer {
public:
    explicit Printer(UniqueDC dc) : m_dc(std::move(dc)) {}
    virtual ~Printer() = default;

    HDC Dc() const { return m_dc.get(); }

    // One whole sheet of a document that has been started.
    bool PrintSheet(const DibView& image);

    virtual bool StartDocument(const wchar_t* name);
    virtual bool EndDocument();
    virtual void AbortDocument();

protected:
    virtual Sheet GetSheet() const;
    virtual bool StartSheet();
    virtual bool EndSheet();

private:
    UniqueDC m_dc;
};
