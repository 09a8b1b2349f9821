#pragma once

#include <string>

namespace pdf {

// An ICC profile of the sRGB colour space, in version 2 of the format as PDF/A-1 demands.
std::string MakeSrgbProfile();

}  // namespace pdf
