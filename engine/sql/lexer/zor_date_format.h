// TDateFormater: the format masks of TOSTRING and TODATE, such as
// 'YYYY-MM-DD HH24:NN'.
//
// A mask is split once into tokens: mask words (recognised in any case, the
// longest word winning: MONTH before MON before MM before M, HH24 before HH
// before H) and literal text (anything else, or text in single or double
// quotes, the quotes dropped). The tokens then format a date-time into
// text, parse text into a date-time, give the longest text the mask can
// produce and tell whether the mask describes a date, a time or both.
//
// Words and what they write (names from the user's format settings):
//   YYYY YEAR  four-digit year          YY    two-digit year
//   Q          quarter 1..4             RM    month in Roman numerals
//   MONTH MON  long, short month name   MM M  month, two digits / plain
//   DAY DDD    long, short day name     DD D  day of month, two / plain
//   DY         day of the year from 1   DW    day of week, Monday 1
//   HH24 H24   hour 0..23, two / plain  HH12 HH H12 H  hour modulo 12
//   NN N       minutes                  SS S  seconds
//   AMPM       "PM" from 12:00, else "AM"
// The 12-hour words write 0 to 11 (12:30 is "00"), so a text they write
// reads back to the same time with AMPM.
//
// Reading walks the tokens over the text: four characters for YYYY and
// YEAR; two for YY (below 30 in the 2000s, else the 1900s), MM, DD, HH24,
// NN, SS and AMPM; one for Q (the quarter's first month); one or two
// (two when the second is a digit) for M, D, H24, N, S and the 12-hour
// words; names of months and days are matched against the settings' names
// ignoring case (the longest fitting name wins); RM reads a Roman month;
// DY one to three digits of the day of the year; DW one character; literal
// text skips its own length. Text after the last token is ignored. A date
// part without year, month or day is that of 1899-12-30 (day 0).
//
// AMPM applies at the end, wherever it stands: PM adds 12 to hours below
// 12, AM makes 12 midnight.
//
// Errors: a number that does not read raises EConvertError 40208 "'%s' is
// not a valid integer value", a name or Roman numeral that fits nothing
// 40209 "'%s' is not a valid date", a day of the year beyond its year 40211,
// an impossible date or time the calendar's encoding errors
// (engine/core/text/zor_calendar.h); a word other than AM or PM where
// AMPM stands raises EZORException 30129 "AM/PM word expected, but '%s'
// found".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/values/zor_types.h"
#include "platform/text/basic_types.h"

namespace zor {

enum TDateFormatType : uint8_t {
  dfYYYY, dfYY, dfYEAR, dfQ, dfMONTH, dfMON, dfMM, dfM, dfRM, dfDDD, dfDD, dfDAY, dfDY, dfDW, dfD,
  dfHH12, dfHH24, dfHH, dfH12, dfH24, dfH, dfNN, dfN, dfSS, dfS, dfAMPM,
  dfText,  // literal text
};

struct TDateFormatToken {
  TDateFormatType TokenType = dfText;
  std::string Text;  // the word as written in the mask, or the literal text
};

class TDateFormater {
 public:
  explicit TDateFormater(std::string_view mask);

  const std::vector<TDateFormatToken>& Tokens() const { return tokens_; }

  // The value written through the mask, under the process-wide format
  // settings. A date outside years 1..9999 raises EConvertError 40210.
  std::string ToString(zet::TDateTime value) const;
  // The text read through the mask (see above).
  zet::TDateTime ToDate(std::string_view text) const;
  // The longest text ToString can give (for a result column's size): 4
  // for YYYY, YEAR, RM and DY, 1 for Q, literal text its length, names 9
  // (MONTH), 3 (MON, DDD) and 12 (DAY) or the longest such name of the
  // process-wide settings when that is longer, every other word 2.
  int32_t GetStringMaxSize() const;
  // aftTime with only time words, aftDate with only date words, otherwise
  // (both, or neither) aftDateTime.
  TZORAdvancedFieldType GetDataType() const;
  // One line per token: "1 <dfYYYY> = 'yyyy'", "2 <dfText> = '-'", each
  // ending in CR LF.
  std::string DebugGetTotenList() const;

 private:
  std::vector<TDateFormatToken> tokens_;
};

// The mask word of a type ("YYYY" ... "AMPM"); empty for dfText.
std::string_view DateFormatWord(TDateFormatType type);

}  // namespace zor
