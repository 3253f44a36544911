// The rules of the error registry, checked over the whole table: every code
// lies in a known range, a code of our own has exactly one entry, a code is
// shared only where the engine has always used it for two meanings, and the
// entries stay in order of their codes. The rules are one function, so the
// same check runs over small tables that break each rule once.
#include "engine/core/base/zor_error_codes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/base/zor_except.h"

namespace {

enum class Kind { kError, kStep, kShared };

struct Entry {
  std::string_view name;
  int32_t code;
  std::string_view text;
  Kind kind;
};

const std::vector<Entry>& Registry() {
  static const std::vector<Entry> entries = {
#define ZOR_ERROR(name, code, text) {#name, code, text, Kind::kError},
#define ZOR_STEP(name, code) {#name, code, {}, Kind::kStep},
#define ZOR_SHARED(name, code, text) {#name, code, text, Kind::kShared},
#include "engine/core/base/zor_error_codes.inc"
#undef ZOR_ERROR
#undef ZOR_STEP
#undef ZOR_SHARED
  };
  return entries;
}

bool IsEstablished(int32_t code) {
  return code == 2011 || code == 2156 || (code >= 10000 && code <= 10515) || (code >= 20001 && code <= 20303) ||
         (code >= 30001 && code <= 30506);
}

// 40000-49899: ours; 49900-49999 belong to test doubles and never enter the
// registry.
bool IsOurs(int32_t code) { return code >= 40000 && code <= 49899; }

// Every broken rule, one line each; empty for a sound table.
std::vector<std::string> Violations(const std::vector<Entry>& entries) {
  std::vector<std::string> found;
  auto report = [&](const Entry& e, const std::string& what) {
    found.push_back(std::string(e.name) + " (" + std::to_string(e.code) + "): " + what);
  };
  std::map<int32_t, int> plain;   // entries other than ZOR_SHARED, by code
  std::map<int32_t, int> shared;  // ZOR_SHARED entries, by code
  int32_t previous = 0;
  for (const Entry& e : entries) {
    if (!IsEstablished(e.code) && !IsOurs(e.code)) report(e, "outside the registry's ranges");
    if (e.code < previous) report(e, "out of order");
    previous = e.code;
    if (e.kind == Kind::kError && e.text.empty()) report(e, "an error without a text");
    if (e.text.find(" - Native error") != std::string_view::npos) report(e, "the text carries the code ending");
    if (e.kind == Kind::kShared) {
      ++shared[e.code];
      if (!IsEstablished(e.code)) report(e, "a code of our own is never shared");
    } else {
      ++plain[e.code];
    }
  }
  for (const Entry& e : entries) {
    if (e.kind != Kind::kShared && plain[e.code] > 1) report(e, "one number with two meanings");
    if (e.kind == Kind::kShared && plain[e.code] != 1) report(e, "shared without its first entry");
  }
  return found;
}

TEST(ErrorRegistry, FollowsItsRules) {
  EXPECT_EQ(Violations(Registry()), std::vector<std::string>());
}

TEST(ErrorRegistry, EachBrokenRuleIsFound) {
  const Entry ok{"kOk", 10001, "Fine", Kind::kError};
  const struct {
    const char* what;
    std::vector<Entry> entries;
  } cases[] = {
      {"a code of ours used twice",
       {ok, {"kA", 40001, "A", Kind::kError}, {"kB", 40001, "B", Kind::kError}}},
      {"a code of ours shared",
       {ok, {"kA", 40002, "A", Kind::kError}, {"kB", 40002, "B", Kind::kShared}}},
      {"an established code used twice without saying so",
       {{"kA", 30404, "A", Kind::kStep}, {"kB", 30404, "B", Kind::kError}}},
      {"a shared code without its first entry", {{"kA", 30316, "A", Kind::kShared}}},
      {"a number outside every range", {{"kA", 39999, "A", Kind::kError}}},
      {"a number in the block of test doubles", {{"kA", 49900, "A", Kind::kError}}},
      {"entries out of order", {{"kA", 20001, "A", Kind::kError}, ok}},
      {"an error without a text", {{"kA", 40003, "", Kind::kError}}},
  };
  for (const auto& c : cases) EXPECT_FALSE(Violations(c.entries).empty()) << c.what;
  EXPECT_TRUE(Violations({ok, {"kA", 30316, "", Kind::kStep}, {"kB", 30316, "B", Kind::kShared}}).empty());
}

// The constants are the table's entries, so a raise shows the entry's text.
TEST(ErrorRegistry, ConstantsRaiseWithTheirEntry) {
  EXPECT_STREQ(zor::EZORException(zor::err::kMemoryZeroSize).what(), "Cannot allocate 0 bytes - Native error: 30286");
  EXPECT_STREQ(zor::EZORException(zor::err::kSqlServicesNotInstalled).what(),
               "SQL services are not installed. Call EngineInit first - Native error: 40024");
  EXPECT_TRUE(zor::err::kStreamSaveRead.Text.empty());
}

}  // namespace
