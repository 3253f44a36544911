// Mutated templates, as a damaged or hostile file in the user's report
// folder would be: each loads or fails with the template error, never with
// anything else; each that loads prepares a small report and ends. 1,000
// mutations by default, ZET_TEMPLATE_FUZZ_ITERATIONS for more (10,000 is
// the acceptance run).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "platform/report/text_export.h"
#include "report_fixture.h"

namespace zetreport {
namespace {

int Iterations() {
  const char* v = std::getenv("ZET_TEMPLATE_FUZZ_ITERATIONS");
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 1000;
}

// Pieces that make a mutation reach further than random bytes would.
const std::vector<std::string> kTokens = {
    "<", ">", "/>", "</memo>", "<child>", "</child>", "[", "]", "\"", "'", "&amp;", "&#", "&#x10FFFF;",
    "<![CDATA[", "]]>", "<!--", "-->", "=", " height='99999'", " height='0'", " left='-1e308'",
    " font-size='200'", " stretch='true'", " shift='true'", "[SUM(dbReport.\"Betrag\")]", "[Page#]",
    "[TotalPages#]", "((((((((", "))))))))", "[1/0]", " format='%s'", " format='%2.2n'",
    "<master-data dataset='dbReport' height='1'>", "</master-data>", "<summary>", "</summary>",
    "\xC3\xA4", "\xFF", std::string(1, '\0'), "<picture>iVBORw0KGgo=</picture>", " visible-when='1'",
    " rotation='90'", " word-break='true'", " line-spacing='-100'"};

// Values that an attribute may be given instead of its own.
const std::vector<std::string> kValues = {
    "0", "-1", "1", "0.0001", "1e9", "99999", "3000mm", "-3000", "abc", "", "none", "all", "#FFFFFF",
    "true", "false", "bottom", "center", "block", "landscape", "A3", "Letter", "dbReport", "frep.dbVar",
    "dbReport.\"Nr\" &gt; 100", "SUM(dbVar.\"Netto\")", "Page# = 2", "not 1", "%g%%", "%2.2n", "dd.mm.yyyy",
    "preview", "export", "double", "dash-dot-dot", "ellipse", "diagonal2", "plus", "minus", "360"};

// Replaces the value of a random attribute: the template stays well formed
// and often loads, so preparing meets strange values.
std::string MutateValue(const std::string& in, std::mt19937& rng) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 1; i < in.size(); ++i) {
    if ((in[i] == '"' || in[i] == '\'') && in[i - 1] == '=') starts.push_back(i);
  }
  if (starts.empty()) return in;
  const std::size_t open = starts[std::uniform_int_distribution<std::size_t>(0, starts.size() - 1)(rng)];
  const std::size_t close = in.find(in[open], open + 1);
  if (close == std::string::npos) return in;
  const std::string& value = kValues[std::uniform_int_distribution<std::size_t>(0, kValues.size() - 1)(rng)];
  return in.substr(0, open + 1) + value + in.substr(close);
}

std::string Mutate(const std::string& in, std::mt19937& rng) {
  std::string s = in;
  std::uniform_int_distribution<int> count(1, 3);
  const int n = count(rng);
  for (int k = 0; k < n; ++k) {
    if (s.empty()) s = "<";
    std::uniform_int_distribution<std::size_t> at(0, s.size() - 1);
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
      case 0:  // flip a byte
        s[at(rng)] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
        break;
      case 1:  // delete a run
        s.erase(at(rng), std::uniform_int_distribution<std::size_t>(1, 40)(rng));
        break;
      case 2:  // insert a token
        s.insert(at(rng), kTokens[std::uniform_int_distribution<std::size_t>(0, kTokens.size() - 1)(rng)]);
        break;
      case 3: {  // duplicate a run
        const std::size_t from = at(rng);
        const std::string run = s.substr(from, std::uniform_int_distribution<std::size_t>(1, 400)(rng));
        s.insert(at(rng), run);
        break;
      }
      case 4:  // cut the end
        s.resize(at(rng));
        break;
      default: {  // swap two bytes
        const std::size_t a = at(rng), b = at(rng);
        std::swap(s[a], s[b]);
        break;
      }
    }
  }
  return s;
}

TEST(TemplateFuzzTest, MutatedTemplatesLoadOrFailWithTheTemplateError) {
  testing::ReportData data(5);
  const std::string seed = testing::FullTemplate();
  std::mt19937 rng(20250303);
  int loaded = 0, refused = 0;
  const int iterations = Iterations();
  for (int i = 0; i < iterations; ++i) {
    const std::string xml = i % 2 == 0 ? Mutate(seed, rng) : MutateValue(MutateValue(seed, rng), rng);
    TrpxTemplateReport report;
    data.Bind(report);
    try {
      report.LoadFromStream(xml, "fuzz.rp3");
    } catch (const ETemplateError& e) {
      ++refused;
      ASSERT_NE(std::string(e.what()).find("fuzz.rp3"), std::string::npos) << e.what();
      continue;
    } catch (const std::exception& e) {
      FAIL() << "mutation " << i << " raised " << e.what();
    }
    ++loaded;
    // A template that loads prepares a report that ends, and its text exports.
    try {
      report.PrepareReport();
    } catch (const std::runtime_error& e) {
      // Only the page limit may stop it.
      ASSERT_NE(std::string(e.what()).find("pages"), std::string::npos) << "mutation " << i << ": " << e.what();
      continue;
    }
    TrpxMemoryStream out;
    TrpxSimpleTextExport text;
    text.SetStream(&out);
    ExportReport(report, text);
  }
  // The mutations reach both outcomes.
  EXPECT_GT(loaded, iterations / 40);
  EXPECT_GT(refused, iterations / 4);
}

}  // namespace
}  // namespace zetreport
