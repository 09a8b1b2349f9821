#pragma once

class GlobalParams;

// Tells Poppler which installed fonts stand for those that a PDF need not embed. By itself it looks only for fixed
// names in the system's font folder, and silently draws no text when they are not there.
void FindStandardFonts(GlobalParams& parameters);
