// The text and date types that the whole system shares.
//
// Zettelon works with single-byte text in the Windows-1252 code page (its
// database files and templates store text so), with UTF-16 text, and with
// dates as a double counting days since 1899-12-30 (the form its files and
// settings store). These aliases keep those three forms apart by name; conversions
// between them live in codepage.h and date_time.h.
#pragma once

#include <string>

namespace zet {

// Single-byte text: every byte is a Windows-1252 character.
using AnsiString = std::string;

// UTF-16 text, one char16_t per code unit.
using WideString = std::u16string;

// A date and time as the program stores and exchanges it: the whole part is
// the number of days since 1899-12-30, the fraction the time of day.
using TDateTime = double;

}  // namespace zet
