/*
 * Checks Format, which fills the specifiers of a format string from typed arguments, against fixed
 * results and fixed error messages. Three tests pass tables of rows to RunCases, which formats
 * each row with the default number style. The style test hands over its own FormatNumberStyle
 * instead, and the error test catches EFormatError row by row and compares the message. The last
 * test covers a large width that is still accepted. Rows share no state, so they can be added or
 * moved freely, except in the currency layout tables, where the position is the layout code.
 */
#include "platform/text/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using zet::EFormatError;
using zet::Format;
using zet::FormatArg;

// The arguments are a list built at run time, so a row may hold too many of them or mix types,
// which the rows below rely on.
struct Case {
  const char* format;
  std::vector<FormatArg> args;
  const char* expected;
};

// Nothing here catches EFormatError, so a row that raises one ends its test and the rows after it
// are not run. With the rows written inside the call, temporaries such as std::string("bc") live
// until the call returns.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Format(c.format, std::span<const FormatArg>(c.args)), c.expected);
  }
}

TEST(Format, IntegersAndText) {
  // Precision pads with zeros before width pads with blanks: "%8.5d" turns 42 into 00042 and then
  // adds three blanks. The sign is not counted as a digit, so "%.3d" gives -005. Unsigned and
  // hexadecimal forms keep the argument's own size: an int of -1 has eight f's, an int64_t
  // sixteen. A negative width passed through * aligns left.
  RunCases({
      {"plain text", {}, "plain text"},
      {"", {}, ""},
      {"100%%", {}, "100%"},
      {"%d", {42}, "42"},
      {"%d", {-42}, "-42"},
      {"%.5d", {2011}, "02011"},
      {"%.5d", {30016}, "30016"},
      {"%.5d", {123456}, "123456"},
      {"%.3d", {-5}, "-005"},
      {"%.0d", {0}, "0"},
      {"%5d", {2011}, " 2011"},
      {"%5d", {30004}, "30004"},
      {"%5d", {-5}, "   -5"},
      {"%-5d|", {42}, "42   |"},
      {"%05d", {42}, "   42"},  // no zero flag: a leading 0 is part of the width
      {"%8.5d", {42}, "   00042"},
      {"%D", {7}, "7"},
      {"%d", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
      {"%d", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
      {"%u", {-1}, "4294967295"},
      {"%u", {int64_t{-1}}, "18446744073709551615"},
      {"%u", {3000000000u}, "3000000000"},
      {"%x", {255}, "ff"},
      {"%X", {255}, "FF"},
      {"%2.2x%2.2x%2.2x", {255, 8, 0}, "ff0800"},
      {"%.4X", {0xAB}, "00AB"},
      {"%x", {-1}, "ffffffff"},
      {"%x", {int64_t{-1}}, "ffffffffffffffff"},
      {"%s", {"abc"}, "abc"},
      {"%S", {"abc"}, "abc"},
      {"%10s|", {"abc"}, "       abc|"},
      {"%-10s|", {"abc"}, "abc       |"},
      {"%.2s", {"abc"}, "ab"},
      {"%5.1s|", {"abc"}, "    a|"},
      {"%s", {'c'}, "c"},
      {"%s", {std::string()}, ""},
      {"%s", {static_cast<const char*>(nullptr)}, ""},
      {"'%s' and '%s'", {"a", std::string("bc")}, "'a' and 'bc'"},
      {"%*d|", {5, 42}, "   42|"},
      {"%-*d|", {5, 42}, "42   |"},
      {"%*d|", {-5, 42}, "42   |"},
      {"%.*d", {4, 42}, "0042"},
      {"%*.*d|", {6, 4, 42}, "  0042|"},
      // Index specifiers: later unindexed specifiers continue after them.
      {"%1:s %0:s", {"a", "b"}, "b a"},
      {"%0:s-%0:s-%s", {"x", "y"}, "x-x-y"},
      {"%1:s %s", {"a", "b", "c"}, "b c"},
      {"%d %s", {1, "two", 3}, "1 two"},  // surplus arguments are ignored
      {"Unknown DataType: '%s'", {"51"}, "Unknown DataType: '51'"},
      {"Memory limit exceeded (Limit = %d bytes)", {int64_t{1000}},
       "Memory limit exceeded (Limit = 1000 bytes)"},
  });
}

TEST(Format, WideTextBecomesWindows1252) {
  // The literal is split after \xDF because a hex escape takes every hex digit that follows, and
  // the "e" would be read as part of it.
  RunCases({
      {"%s", {u"Gr\u00FC\u00DFe"}, "Gr\xFC\xDF" "e"},
      {"%s", {std::u16string(u"\u20AC 5")}, "\x80 5"},
      {"%s", {u"\u0081\u009D"}, "\x81\x9D"},  // undefined bytes round-trip
      {"%s", {u"\u4E2D\U0001F600x"}, "??x"},  // a surrogate pair is one "?"
      {"%s", {u"\xD800"}, "?"},               // a lone surrogate
      {"%s", {char16_t(0x2122)}, "\x99"},
      {"%.1s", {u"ab"}, "a"},
  });
}

TEST(Format, FloatingValues) {
  // Fixed forms round the decimal digits, halves away from zero: 0.125 gives 0.13, while 2.675 is
  // stored slightly lower and gives 2.67. For "%e" the precision counts all digits, so "%.3e"
  // shows two decimals. "%g" changes to an exponent when the integer part needs more digits than
  // the precision: 1234 with three digits is 1.23E3, but 123 stays. The value 1e4000L is beyond a
  // double and has to stay a long double throughout.
  RunCases({
      {"%f", {1.5}, "1.50"},
      {"%.0f", {2.5}, "3"},  // half away from zero on the decimal digits
      {"%.2f", {0.125}, "0.13"},
      {"%.2f", {-0.125}, "-0.13"},
      {"%.2f", {2.675}, "2.67"},  // the double is just below 2.675
      {"%.2f", {0.0996}, "0.10"},
      {"%.1f", {9.96}, "10.0"},
      {"%.2f", {-0.001}, "0.00"},  // no sign on a value that rounds to zero
      {"%.2f", {-0.0}, "0.00"},
      {"%.3f", {1e-10}, "0.000"},
      {"%f", {1234567.891}, "1234567.89"},
      {"%8.2f|", {3.14159}, "    3.14|"},
      {"%-8.2f|", {3.14159}, "3.14    |"},
      {"%.20f", {0.5}, "0.500000000000000000"},  // at most 18 decimals
      {"%f", {1e20}, "1E20"},                    // beyond 18 integer digits
      {"%f", {1.0f}, "1.00"},
      {"%f", {1.5L}, "1.50"},
      {"%e", {1.0}, "1.00000000000000E+000"},
      {"%e", {-1234.5}, "-1.23450000000000E+003"},
      {"%.3e", {0.000123456}, "1.23E-004"},
      {"%.3e", {9.9999}, "1.00E+001"},
      {"%.1e", {5.0}, "5E+000"},
      {"%.3e", {0.0}, "0.00E+000"},
      {"%.3e", {1e300}, "1.00E+300"},
      {"%.3e", {1e-300}, "1.00E-300"},
      {"%.4e", {1e4000L}, "1.000E+4000"},
      {"%g", {7.7}, "7.7"},
      {"%g%%", {8.0}, "8%"},
      {"%g", {0.1}, "0.1"},
      {"%g", {1.0 / 3}, "0.333333333333333"},
      {"%g", {100.0}, "100"},
      {"%g", {-2.5}, "-2.5"},
      {"%g", {0.0}, "0"},
      {"%g", {1e-5}, "0.00001"},
      {"%g", {1e-6}, "1E-6"},
      {"%g", {123456789012345.0}, "123456789012345"},
      {"%g", {1234567890123456.0}, "1.23456789012346E15"},
      {"%g", {999999999999999.9}, "1E15"},  // rounding can change the form
      {"%g", {1.5e300}, "1.5E300"},
      {"%.3g", {1234.0}, "1.23E3"},
      {"%.3g", {123.0}, "123"},
      {"%.3g", {0.0001234}, "0.000123"},
      {"%10g|", {2.5}, "       2.5|"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%2.2n", {-1234.5}, "-1,234.50"},
      {"%.0n", {999.5}, "1,000"},
      {"%n", {12.0}, "12.00"},
      {"%m", {1234.5}, "\xA4" "1,234.50"},
      {"%m", {-1234.5}, "(\xA4" "1,234.50)"},
      {"%.0m", {3.0}, "\xA4" "3"},
      {"%f", {std::numeric_limits<double>::quiet_NaN()}, "NAN"},
      {"%g", {std::numeric_limits<double>::infinity()}, "INF"},
      {"%5e|", {-std::numeric_limits<double>::infinity()}, " -INF|"},
  });
}

TEST(Format, NumberStyleIsASeam) {
  zet::FormatNumberStyle st;
  st.DecimalSeparator = ',';
  st.ThousandSeparator = '.';
  st.CurrencyString = "EUR";
  // Layout 3 puts the currency after the number with a blank, and layout 8 does the same with a
  // minus in front. The number of currency decimals is left at its default of two.
  st.CurrencyFormat = 3;
  st.NegCurrFormat = 8;
  const FormatArg pos[] = {1234.5};
  const FormatArg neg[] = {-1234.5};
  EXPECT_EQ(Format("%n", pos, st), "1.234,50");
  EXPECT_EQ(Format("%f", pos, st), "1234,50");
  EXPECT_EQ(Format("%g", pos, st), "1234,5");
  EXPECT_EQ(Format("%.2e", pos, st), "1,2E+003");
  EXPECT_EQ(Format("%m", pos, st), "1.234,50 EUR");
  EXPECT_EQ(Format("%m", neg, st), "-1.234,50 EUR");

  // Every negative currency layout.
  const char* layouts[] = {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-",
                           "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
  zet::FormatNumberStyle cur;
  cur.CurrencyString = "$";
  // Without decimals the amount is a bare "1", so the expected texts show nothing but the
  // placement of sign, brackets and currency.
  cur.CurrencyDecimals = 0;
  const FormatArg minus_one[] = {-1.0};
  const FormatArg one[] = {1.0};
  // The index is the layout code itself, so the order of the table is part of the check.
  for (int i = 0; i < 16; ++i) {
    cur.NegCurrFormat = static_cast<uint8_t>(i);
    EXPECT_EQ(Format("%m", minus_one, cur), layouts[i]) << i;
  }
  const char* positive[] = {"$1", "1$", "$ 1", "1 $"};
  // NegCurrFormat still holds 15 from the loop before; it must have no effect on a positive
  // amount.
  for (int i = 0; i < 4; ++i) {
    cur.CurrencyFormat = static_cast<uint8_t>(i);
    EXPECT_EQ(Format("%m", one, cur), positive[i]) << i;
  }
}

TEST(Format, MismatchesRaise) {
  // A null message means that only the exception type is checked, not its wording.
  struct Bad {
    const char* format;
    std::vector<FormatArg> args;
    const char* message;
  };
  // The message quotes the specifier as far as it was read: a text given for the width stops at
  // "%*", and a bare "%" at the end is quoted alone. Numbers are not converted between kinds, so
  // "%f" refuses an integer and "%d" refuses 1.5.
  const std::vector<Bad> bad = {
      {"%d", {}, "No argument for format '%d'"},
      {"%d %d", {1}, "No argument for format '%d'"},
      {"%s", {1}, "Format '%s' invalid or incompatible with argument"},
      {"%d", {"1"}, "Format '%d' invalid or incompatible with argument"},
      {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
      {"%f", {1}, "Format '%f' invalid or incompatible with argument"},
      {"%x", {'a'}, "Format '%x' invalid or incompatible with argument"},
      {"%5.2q", {1}, "Format '%5.2q' invalid or incompatible with argument"},
      {"%p", {1}, "Format '%p' invalid or incompatible with argument"},
      {"abc%", {}, "Format '%' invalid or incompatible with argument"},
      {"%-5", {1}, "Format '%-5' invalid or incompatible with argument"},
      {"%*d", {"x", 1}, "Format '%*' invalid or incompatible with argument"},
      {"%2:d", {1, 2}, "No argument for format '%2:d'"},
      {"%99999999d", {1}, nullptr},
      {"%*d", {int64_t{1} << 40, 1}, nullptr},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.format);
    try {
      Format(b.format, std::span<const FormatArg>(b.args));
      // Reached only when nothing was raised. It records the failure and goes on with the next
      // row; an exception of another type would leave the loop.
      ADD_FAILURE() << "no error";
    } catch (const EFormatError& e) {
      if (b.message) {
        EXPECT_STREQ(e.what(), b.message);
      }
    }
  }
}

TEST(Format, LargeWidthIsHonouredWithinTheLimit) {
  std::string s = Format("%1000d", {1});
  ASSERT_EQ(s.size(), 1000u);
  EXPECT_EQ(s.back(), '1');
  // 999 blanks fill indexes 0 to 998, so the digit stands at 999. A width of 99999999 is refused
  // in the test above.
  EXPECT_EQ(s.find_first_not_of(' '), 999u);
}

}  // namespace
