// Export of a data set as an XML file:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <!-- title / version / date and time -->
//    <table>
//    <tr>
//     <th class="th_n">Nr</th> ...          one per column: the captions
//    </tr>
//    <tr>
//     <Nr class="td_n">1</Nr> ...           one per column: the values
//    </tr> ...                              one row per record
//    </table>
//
// The file is well-formed whatever the data holds: it declares the UTF-8
// it is written in; "&", "<", ">" and the double quote are escaped; a
// carriage return is written as "&#13;" so parsers keep it; characters
// XML cannot carry (controls other than TAB and line breaks, U+FFFE,
// U+FFFF, lone surrogates) become U+FFFD. A cell's element is named after
// its field, with every character a name may not hold replaced by "_" and
// "_" in front of a name that would begin with a digit ("1 Name X" gives
// <_1_Name_X>).
#pragma once

#include <string_view>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/text/basic_types.h"

namespace zetfw {

using zet::WideString;
using zetdb::TDataSet;

// Adds the lines for `count` records (0: all from the first) and returns
// the number of rows; a closed or missing data set gives 0 and adds nothing.
int ExportXML(TDataSet* dataset, std::vector<WideString>& lines, std::u16string_view fields, int count);

// The element name a field name becomes.
WideString XmlElementName(std::u16string_view field);

}  // namespace zetfw
