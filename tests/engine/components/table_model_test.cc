// A model test of the table component: random tables of unique keys on
// disk, MEMORY and TEMP databases; random index switches, ranges, filter
// texts, record-filter callbacks and walks (First, Last, Next, Prior,
// Locate, FindKey, FindNearest, bookmarks, RecordCount), each answer
// compared with a brute-force model of the view.
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/components/table_test_util.h"

namespace comptest {
namespace {

// Runs the same random operations on a real table and on a plain list of rows, and compares the
// two after each step. ViewModel works out the visible rows from scratch, while RunScenario drives
// the table and keeps pos, the index in that view where the cursor should stand. Each operation
// must update the model and pos just as the table is expected to behave, since later steps build
// on both. Values are unique within each column, so a row can be recognised by its A alone.
struct ModelRow {
  int a = 0;
  std::string b;
  int c = 0;
};

// What the table should show: rows passing the range (on A, index IA only),
// the filter text (C >= k) and the callback (A not a multiple of 3), in the
// order of the index.
struct ViewModel {
  // Rows stay in the order they were appended, which is also the order expected when no index is
  // set.
  std::vector<ModelRow> rows;
  std::string index;  // "", "IA", "IB", "ICd"
  std::optional<std::pair<int, int>> range;
  // Switches the filter text and the callback together; the range applies whether it is on or not.
  bool filtered = false;
  std::optional<int> filter_c;
  bool callback = false;

  std::vector<ModelRow> View() const {
    std::vector<ModelRow> view;
    for (const ModelRow& r : rows) {
      // Both bounds belong to the range: (10, 20) keeps 10 and 20.
      if (range && (r.a < range->first || r.a > range->second)) continue;
      if (filtered && filter_c && r.c < *filter_c) continue;
      if (filtered && callback && r.a % 3 == 0) continue;
      view.push_back(r);
    }
    // std::sort does not keep the order of equal elements, which is harmless here because no two
    // rows share a key.
    if (index == "IA") std::sort(view.begin(), view.end(), [](auto& x, auto& y) { return x.a < y.a; });
    if (index == "IB") std::sort(view.begin(), view.end(), [](auto& x, auto& y) { return x.b < y.b; });
    if (index == "ICd") std::sort(view.begin(), view.end(), [](auto& x, auto& y) { return x.c > y.c; });
    return view;
  }
};

class TableModelTest : public TableTest {
 protected:
  void RunScenario(const std::string& database_name, uint32_t seed) {
    SCOPED_TRACE("database " + database_name + " seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Gives 0 to n - 1; n must not be 0, as it is the divisor.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    zor::TZORTable& make = Table("M", database_name);
    make.FieldDefs().Add("A", zetdb::ftInteger, 0, true);
    make.FieldDefs().Add("B", zetdb::ftString, 10);
    make.FieldDefs().Add("C", zetdb::ftInteger);
    make.IndexDefs().Add("IA", "A", 0);
    make.IndexDefs().Add("IB", "B", 0);
    make.IndexDefs().Add("ICd", "C", zetdb::ixDescending);
    make.CreateTable();

    ViewModel model;
    // At most 39 rows, and 0 is possible, so empty tables are covered as well.
    const int count = pick(40);
    // Shuffled lists of 0 to 199 give random values without duplicates.
    std::vector<int> as(200), cs(200);
    for (int i = 0; i < 200; ++i) as[i] = cs[i] = i;
    std::shuffle(as.begin(), as.end(), rng);
    std::shuffle(cs.begin(), cs.end(), rng);
    zor::TZORTable& table = Table("M", database_name);
    table.Open();
    for (int i = 0; i < count; ++i) {
      // B comes from a different position than A, so the two indexes order the rows differently.
      // If as[7] is 42, row 0 gets "K1042"; adding 1000 keeps all numbers at four digits, so text
      // order equals number order.
      ModelRow row{as[i], "K" + std::to_string(1000 + as[(i + 7) % 200]), cs[i]};
      model.rows.push_back(row);
      table.Append();
      table.FieldByName("A")->SetAsInteger(row.a);
      table.FieldByName("B")->SetAsString(row.b);
      table.FieldByName("C")->SetAsInteger(row.c);
      table.Post();
    }
    table.First();
    size_t pos = 0;
    std::string last_op;
    for (int step = 0; step < 60; ++step) {
      // This is the view before the operation. Cases that change the view call View() again for
      // the new position.
      std::vector<ModelRow> view = model.View();
      // Index IA and key searches more often than the rest.
      int op = pick(16);
      // 13 becomes an index switch, 14 and 15 become key searches.
      if (op >= 13) op = op == 13 ? 4 : 11;
      last_op = std::to_string(step) + ": op " + std::to_string(op);
      SCOPED_TRACE(last_op);
      auto current_a = [&]() { return table.FieldByName("A")->AsInteger(); };
      auto position_of = [&](const std::vector<ModelRow>& v, int a) -> std::optional<size_t> {
        for (size_t i = 0; i < v.size(); ++i)
          if (v[i].a == a) return i;
        return std::nullopt;
      };
      switch (op) {
        case 0:
          table.First();
          pos = 0;
          EXPECT_TRUE(table.Bof());
          break;
        case 1:
          table.Last();
          pos = view.empty() ? 0 : view.size() - 1;
          EXPECT_TRUE(table.Eof());
          break;
        case 2:
          table.Next();
          // Written as pos + 1 because size() - 1 would wrap around for an empty view. On the last
          // record Next only sets Eof and the cursor stays.
          if (pos + 1 < view.size()) {
            ++pos;
            EXPECT_FALSE(table.Eof());
          } else {
            EXPECT_TRUE(table.Eof());
          }
          break;
        case 3:
          table.Prior();
          if (pos > 0) {
            --pos;
            EXPECT_FALSE(table.Bof());
          } else {
            EXPECT_TRUE(table.Bof());
          }
          break;
        case 4: {
          const char* names[] = {"", "IA", "IB", "ICd"};
          const std::string name = names[pick(4)];
          // Read before the switch, since the record has to be compared across it; an empty view
          // has no current record.
          const std::optional<int> shown = view.empty() ? std::nullopt : std::optional<int>(current_a());
          table.SetIndexName(name);
          // Changing to another index drops the range, while selecting the same index again keeps
          // it.
          if (name != model.index) model.range.reset();
          model.index = name;
          std::vector<ModelRow> next = model.View();
          if (shown) {
            // The record shown stays shown.
            EXPECT_EQ(current_a(), *shown);
            pos = position_of(next, *shown).value_or(0);
          }
          break;
        }
        case 5: {
          // Ranges are set on A, so without index IA the step changes nothing and only the checks
          // below run.
          if (model.index != "IA") break;
          int lo = pick(200), hi = pick(200);
          if (lo > hi) std::swap(lo, hi);
          table.SetRange({lo}, {hi});
          model.range = std::make_pair(lo, hi);
          pos = 0;
          break;
        }
        case 6: {
          const std::optional<int> shown = view.empty() ? std::nullopt : std::optional<int>(current_a());
          table.CancelRange();
          model.range.reset();
          if (shown) pos = position_of(model.View(), *shown).value_or(0);
          if (shown) {
            EXPECT_EQ(current_a(), *shown);
          }
          break;
        }
        case 7: {
          if (pick(2) == 0) {
            model.filter_c = pick(200);
            table.SetFilter("C >= " + std::to_string(*model.filter_c));
          } else {
            model.filter_c.reset();
            table.SetFilter("");
          }
          // While filtering is off, a new text is only stored and the cursor stays; while it is
          // on, the table starts again at the first record.
          if (model.filtered) pos = 0;
          break;
        }
        case 8: {
          model.callback = !model.callback;
          if (model.callback)
            table.SetOnFilterRecord([](zetdb::TDataSet* ds, bool& accept) {
              // Must match the callback rule in View(); 0 counts as a multiple of 3 and is
              // rejected.
              accept = ds->FieldByName("A")->AsInteger() % 3 != 0;
            });
          else
            table.SetOnFilterRecord(nullptr);
          if (model.filtered) pos = 0;
          break;
        }
        case 9: {
          const bool on = pick(3) != 0;
          const std::optional<int> shown = view.empty() ? std::nullopt : std::optional<int>(current_a());
          table.SetFiltered(on);
          model.filtered = on;
          // Switching on goes to the first record, even if filtering was already on. Switching off
          // only adds rows, so the current record can stay.
          if (on) {
            pos = 0;
          } else if (shown) {
            pos = position_of(model.View(), *shown).value_or(0);
          }
          break;
        }
        case 10: {
          if (model.rows.empty()) break;
          // Chosen from all rows, not just the visible ones. A hidden target must not be found,
          // and the cursor must then stay where it was.
          const ModelRow& target = model.rows[static_cast<size_t>(pick(static_cast<int>(model.rows.size())))];
          const std::optional<size_t> at = position_of(view, target.a);
          EXPECT_EQ(table.Locate("B", zetdb::Variant(target.b), 0), at.has_value());
          if (at) pos = *at;
          break;
        }
        case 11: {
          if (model.index != "IA") break;
          // Half the keys exist, half fall between.
          const int a = pick(2) == 0 && !model.rows.empty()
                            ? model.rows[static_cast<size_t>(pick(static_cast<int>(model.rows.size())))].a
                            : pick(200);
          const std::optional<size_t> at = position_of(view, a);
          if (pick(2) == 0) {
            EXPECT_EQ(table.FindKey({a}), at.has_value());
            if (at) pos = *at;
          } else {
            table.FindNearest({a});
            // The first key not below the one searched, or the last record if there is none. With
            // keys 3, 8 and 12, searching 5 gives 8 and searching 20 gives 12.
            size_t nearest = view.empty() ? 0 : view.size() - 1;
            for (size_t i = 0; i < view.size(); ++i)
              if (view[i].a >= a) {
                nearest = i;
                break;
              }
            pos = nearest;
          }
          break;
        }
        case 12: {
          if (view.empty()) break;
          const int shown = current_a();
          const zetdb::TBookmark mark = table.GetBookmark();
          EXPECT_TRUE(table.BookmarkValid(mark));
          EXPECT_EQ(table.CompareBookmarks(mark, mark), 0);
          table.Last();
          // The bookmark undoes the move to the last record, so pos needs no change.
          table.GotoBookmark(mark);
          EXPECT_EQ(current_a(), shown);
          break;
        }
      }
      view = model.View();
      if (view.empty()) {
        ASSERT_TRUE(table.IsEmpty());
        // When rows become visible again, the cursor is expected on the first one.
        pos = 0;
        continue;
      }
      ASSERT_FALSE(table.IsEmpty());
      // Has to come before view[pos] is read. These checks are fatal because a wrong position
      // would make every later step fail too.
      ASSERT_LT(pos, view.size());
      ASSERT_EQ(current_a(), view[pos].a);
      EXPECT_EQ(table.FieldByName("B")->AsString(), view[pos].b);
      EXPECT_EQ(table.RecordCount(), static_cast<int>(view.size()));
    }
    table.Close();
    // Frees the name M for the next seed in the same database.
    make.DeleteTable();
  }
};

TEST_F(TableModelTest, RandomViewsAndWalksOnEveryDatabase) {
  for (const char* database : {"Z", "MEMORY", "TEMP"})
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      RunScenario(database, seed);
      // A fatal assertion only leaves RunScenario, so the loop has to stop by itself.
      if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace comptest
