// Money rounding against exact x87 arithmetic done with Python's fractions,
// the near-zero test and the digit words.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/money.h"
#include "platform/text/codepage.h"

namespace {

// Pins the money helpers to exact results: a few hand-picked roundings, then a data file with a
// value, a step and the expected result on each line, then the near-zero bounds and the digit
// words. Parse turns the texts of that file into doubles and records a failure if a text is not
// read to its end. Doubles are compared with EXPECT_EQ, without a tolerance, so an error in the
// last bit shows.
double Parse(const std::string& text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
  return value;
}

TEST(RoundStepTest, TiesToEvenAndTheCases) {
  // 2.5 and 3.5 both lie halfway between two steps and go to the even neighbour, 2 and 4; rounding
  // half up would give 3 and 4.
  EXPECT_EQ(zetfw::RoundStep(2.5, 1), 2.0);
  EXPECT_EQ(zetfw::RoundStep(3.5, 1), 4.0);
  // 1.02 is 20.4 steps of 0.05 and goes down to 20 steps, 1.0; 1.03 is 20.6 steps and goes up to
  // 21, 1.05.
  EXPECT_EQ(zetfw::RoundStep(1.02, 0.05), 1.0);
  EXPECT_EQ(zetfw::RoundStep(1.03, 0.05), 1.05);
  EXPECT_EQ(zetfw::RoundStep(1.2345, 0), 1.23);  // a step of 0 rounds to cents
  // 1.005 is stored as 1.00499999999999989..., below the half cent.
  EXPECT_EQ(zetfw::RoundStep(1.005, 0.01), 1.0);
  // The next double above 1.005 lies just over the half cent, so the two neighbouring inputs must
  // round apart.
  EXPECT_EQ(zetfw::RoundStep(std::nextafter(1.005, 2.0), 0.01), 1.01);
}

TEST(RoundStepTest, AgreesWithExactExtendedArithmetic) {
  std::ifstream in(std::string(ZET_TEST_DATA) + "/data/round_step_cases.txt");
  ASSERT_TRUE(in) << "missing data/round_step_cases.txt";
  std::string value, step, expected;
  int count = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    fields >> value >> step >> expected;
    EXPECT_EQ(zetfw::RoundStep(Parse(value), Parse(step)), Parse(expected)) << line;
    ++count;
  }
  // Without this an empty or cut-off case file would pass, as the loop would compare little or
  // nothing.
  EXPECT_GT(count, 600);
}

TEST(NearZeroTest, Bounds) {
  // The bound itself does not count as near zero, on either side.
  EXPECT_FALSE(zetfw::NearZero(0.001));
  EXPECT_FALSE(zetfw::NearZero(-0.001));
  EXPECT_TRUE(zetfw::NearZero(0.0009));
  EXPECT_TRUE(zetfw::NearZero(-0.0009));
  EXPECT_TRUE(zetfw::NearZero(0));
  EXPECT_FALSE(zetfw::NearZero(NAN));
}

TEST(ZahlWortTest, DigitWordsOfTheIntegerPart) {
  struct Case {
    const char16_t* text;
    const char16_t* words;
  } cases[] = {
      {u"0", u"** null **"},
      {u"-12", u"** -eins-zwei **"},
      {u"21.62", u"** zwei-eins **"},
      {u"21,62", u"** zwei-eins **"},
      {u"123.45", u"** eins-zwei-drei **"},
      {u"1234.5", u"** eins-zwei-drei-vier **"},
      {u"2147483648", u"** zwei-eins-vier-sieben-vier-acht-drei-sechs-vier-acht **"},
      {u"9876543210", u"** neun-acht-sieben-sechs-f\u00FCnf-vier-drei-zwei-eins-null **"},
      {u"", u"** null **"},
      {u"abc", u"** null **"},
  };
  for (const Case& c : cases) EXPECT_EQ(zetfw::ZahlWort(c.text), c.words) << zet::WideToUtf8(c.text);

  EXPECT_EQ(zetfw::ZahlWort(0.0L), u"** null **");
  // The integer part is 0, so the sign is dropped as well.
  EXPECT_EQ(zetfw::ZahlWort(-0.4L), u"** null **");
  EXPECT_EQ(zetfw::ZahlWort(-12.0L), u"** -eins-zwei **");
  EXPECT_EQ(zetfw::ZahlWort(21.62L), u"** zwei-eins **");
  EXPECT_EQ(zetfw::ZahlWort(1234.5L), u"** eins-zwei-drei-vier **");
  EXPECT_EQ(zetfw::ZahlWort(2147483648.0L),
            u"** zwei-eins-vier-sieben-vier-acht-drei-sechs-vier-acht **");
  // No exponent form, however large.
  EXPECT_EQ(zetfw::ZahlWort(1e15L),
            u"** eins-null-null-null-null-null-null-null-null-null-null-null-null-null-null-null **");
  // This number lies above 2^53, so a detour through double would change its last digit.
  EXPECT_EQ(zetfw::ZahlWort(12345678901234567.0L),
            u"** eins-zwei-drei-vier-f\u00FCnf-sechs-sieben-acht-neun-null-eins-zwei-drei-vier-"
            u"f\u00FCnf-sechs-sieben **");
  EXPECT_EQ(zetfw::ZahlWort(static_cast<long double>(INFINITY)), u"** null **");
}

}  // namespace
