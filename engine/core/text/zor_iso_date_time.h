// Readers of the ISO date and time texts that SQL literals and text
// conversions accept: "YYYY-MM-DD", "HH:NN:SS" and "YYYY-MM-DD HH:NN:SS".
//
// A text is read as digit groups of fixed lengths. Any single character that
// is not a digit ends a group and is skipped, so "2019/03/04" reads like
// "2019-03-04"; a group with more or fewer digits than its length fails.
// After the last group at most one character may follow (it ends the group
// and is skipped like a separator).
//
// A malformed text answers false. A well-formed text that names an
// impossible date or time (month 13, hour 25) raises EConvertError, the
// encoding error of zor_calendar.h.
#pragma once

#include <string_view>

#include "platform/text/basic_types.h"

namespace zor {

bool ParseIsoDate(std::string_view text, zet::TDateTime& value);
bool ParseIsoTime(std::string_view text, zet::TDateTime& value);
bool ParseIsoDateTime(std::string_view text, zet::TDateTime& value);

}  // namespace zor
