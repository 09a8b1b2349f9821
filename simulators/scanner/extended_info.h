// What the scanner tells about a page through DAT_EXTIMAGEINFO.
#pragma once

#include <corvantis/twain.h>

#include "page_painter.h"
#include "script.h"

// Has to keep pace with the cases in Answer, which replies TWRC_INFONOTSUPPORTED to an id that it
// has no case for.
inline constexpr TW_UINT16 kSupportedExtendedInfo[] = {
    TWEI_BARCODECOUNT,   TWEI_BARCODETYPE,     TWEI_BARCODETEXTLENGTH, TWEI_BARCODETEXT, TWEI_BARCODEX,
    TWEI_BARCODEY,       TWEI_BARCODEROTATION, TWEI_BARCODECONFIDENCE, TWEI_MAGTYPE,     TWEI_MAGDATA,
    TWEI_DOCUMENTNUMBER, TWEI_PAGENUMBER,      TWEI_PAGESIDE,          TWEI_FRAME,       TWEI_CAMERA,
};

// Goes through as many entries as NumInfos says.
void AnswerExtendedInfo(TW_EXTIMAGEINFO& request, const SScript& script, const SPage& page, const Frame& area);
