// The sRGB IEC 61966-2.1 colour profile that PDF/A documents name as their
// output intent. Its bytes are pdf/resources/sRGB.icc, compiled into the
// library when it is built (so a document never depends on a profile being
// installed where it is made).
#pragma once

#include <string_view>

namespace zetpdf {

std::string_view SrgbIccProfile();

}  // namespace zetpdf
