// Appearances of form fields drawn in a viewer's place. /NeedAppearances has a viewer draw every field of a document
// anew, so where pages of a document that needs them join pages whose fields keep their own, the first are drawn here,
// laid out as viewers lay out variable text: the background and border of /MK and /BS, then the value in the font and
// colour of /DA (the field's or the form's), 2 points inside the border, its baseline 0.4 of the size below the box's
// middle, quadded by the font's widths, at the size of /DA or, where that is 0, the largest that fits the box.
#pragma once

#include <qpdf/QPDFAcroFormDocumentHelper.hh>

namespace pdf {

// Where the form needs appearances: draws each text and choice field of its pages anew, and each button,
// in the states that its own appearances name, and clears /NeedAppearances.
void DrawAppearancesIfNeeded(QPDFAcroFormDocumentHelper& form);

}  // namespace pdf
