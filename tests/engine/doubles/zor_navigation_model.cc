// The navigation model scenario (see the header).
#include "tests/engine/doubles/zor_navigation_model.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/tables/zor_record_buffer.h"
#include "tests/engine/doubles/zor_filter_double.h"

namespace zor {

namespace {

// Installs SQL services for a scope.
class TScopedServices {
 public:
  // The initializer runs before the body, so previous_ holds what was installed before this
  // object. Only pointers are kept, so the services must outlive the scope.
  explicit TScopedServices(TZORSQLServices* services) : previous_(InstalledSQLServices()) {
    InstallSQLServices(services);
  }
  ~TScopedServices() { InstallSQLServices(previous_); }
  // A copy would restore the previous services a second time, possibly in the middle of another
  // scope.
  TScopedServices(const TScopedServices&) = delete;
  TScopedServices& operator=(const TScopedServices&) = delete;

 private:
  TZORSQLServices* previous_;
};

TZORFieldDef& AddField(TZORFieldDefs& defs, std::string_view name, TZORAdvancedFieldType type, int32_t size = 0) {
  TZORFieldDef& def = defs.AddCreated();
  def.Name = std::string(name);
  def.SetFieldDefDataType(type, size);
  return def;
}

// An empty optional stands for NULL. For stored rows, id is the page number the engine assigned;
// rows used as keys or constants leave it at 0, and the key comparisons ignore it.
struct ModelRow {
  int32_t id = 0;
  std::optional<int32_t> a;
  std::optional<std::string> b;
  std::optional<int32_t> c;
};

struct IndexSpec {
  std::string name;
  std::vector<std::pair<int, bool>> columns;  // column number, descending
};

// Columns 0, 1 and 2 are A, B and C. The engine's index definitions and the model's sort order
// both come from this table. IA must stay first, because the distinct case picks entry 0 and
// checks for that name.
const IndexSpec kIndexes[] = {{"IA", {{0, false}}}, {"IBD", {{1, true}}}, {"IAC", {{0, false}, {2, true}}}};

// SQL-style comparison of a row's column with a constant: NULL never
// satisfies. Returns the three-way order, or nullopt for NULL.
std::optional<int> CompareColumn(const ModelRow& row, int column, const TZORVariant& value) {
  if (column == 1) {
    if (!row.b) return std::nullopt;
    const std::string v = value.AsAnsiString();
    return *row.b < v ? -1 : (*row.b > v ? 1 : 0);
  }
  const std::optional<int32_t>& x = column == 0 ? row.a : row.c;
  if (!x) return std::nullopt;
  const int32_t v = value.AsInteger();
  return *x < v ? -1 : (*x > v ? 1 : 0);
}

// Index-order comparison of one column: NULL lowest, reversed when
// descending.
int CompareKey(const ModelRow& x, const ModelRow& y, int column, bool descending) {
  auto order = [](const auto& p, const auto& q) {
    if (!p && !q) return 0;
    if (!p) return -1;
    if (!q) return 1;
    return *p < *q ? -1 : (*q < *p ? 1 : 0);
  };
  int r = column == 0 ? order(x.a, y.a) : column == 1 ? order(x.b, y.b) : order(x.c, y.c);
  // Negating the result moves NULL as well: it comes first in an ascending column and last in a
  // descending one.
  return descending ? -r : r;
}

// Compares only the first count columns, which is how partial keys work. On IAC with count 1, the
// rows A=2, C=3 and A=2, C=0 are equal; with count 2 the higher C comes first. A negative result
// means earlier in the index, not a smaller value.
int CompareByIndex(const IndexSpec& index, const ModelRow& x, const ModelRow& y, int count) {
  for (int i = 0; i < count && i < static_cast<int>(index.columns.size()); ++i) {
    const int r = CompareKey(x, y, index.columns[i].first, index.columns[i].second);
    if (r != 0) return r;
  }
  return 0;
}

// Here c is the index order of a row against the key, so lower means earlier in the index. On the
// descending IBD with key "B", the row "AB" gives c = 1 and satisfies scGreater.
bool Holds(TZORSearchCondition condition, int c) {
  switch (condition) {
    case scEqual: return c == 0;
    case scLower: return c < 0;
    case scGreater: return c > 0;
    case scLowerEqual: return c <= 0;
    case scGreaterEqual: return c >= 0;
    default: return false;
  }
}

struct FilterTermSpec {
  int column;
  TZORDataOperator op;
  ModelRow constant;  // the constant in the column's slot
  // Puts the term into the expression's group instead of at the top level. The model ignores the
  // flag, since terms are joined by AND either way.
  bool nested;
};

// Both ends are included: 0 to 5 takes the remainder by 6. About one nullable value in six is
// NULL. With nullable false the first draw is skipped, so changing the flag shifts every later
// value of the same seed.
std::optional<int32_t> RandomInt(std::mt19937& random, int low, int high, bool nullable = true) {
  if (nullable && random() % 6 == 0) return std::nullopt;
  return low + static_cast<int32_t>(random() % static_cast<unsigned>(high - low + 1));
}
// No text is longer than 3 characters, the size given to field B. Several are prefixes of others,
// such as "A" and "AB", which tests the comparison of unequal lengths.
std::optional<std::string> RandomText(std::mt19937& random, bool nullable = true) {
  if (nullable && random() % 6 == 0) return std::nullopt;
  static const char* const kTexts[] = {"A", "AB", "B", "BA", "C", "CAB"};
  return std::string(kTexts[random() % 6]);
}

// A NULL column leaves the value cleared, which is how NULL reaches the engine.
void ToVariant(const ModelRow& row, int column, TZORVariant& value) {
  value.Clear();
  if (column == 0 && row.a) value.SetAsInteger(*row.a);
  if (column == 1 && row.b) value.SetAsAnsiString(*row.b);
  if (column == 2 && row.c) {
    // Gives the variant the 16-bit type before the value is set, to match the smallint field C.
    value.Clear(bftSignedInt16);
    value.SetAsSmallint(static_cast<int16_t>(*row.c));
  }
}

}  // namespace

// Builds a random table and view in the engine, computes the same view with plain vectors, then
// moves through both and compares them after the steps. All choices come from one generator, so a
// seed repeats a run exactly; adding, removing or reordering a draw changes what every seed tests.
// A failed ASSERT leaves the function at once.
void RunNavigationModelScenario(ModelEngine& given_engine, uint32_t seed) {
  TZORFieldDefs fields;
  TZORIndexDefs indexes;
  AddField(fields, "A", aftInteger);
  AddField(fields, "B", aftString, 3);
  AddField(fields, "C", aftSmallint);
  for (const IndexSpec& spec : kIndexes) {
    TZORIndexDef& def = indexes.AddCreated();
    def.Name = spec.name;
    def.SetColumnCount(static_cast<int32_t>(spec.columns.size()));
    for (size_t i = 0; i < spec.columns.size(); ++i) {
      TZORIndexColumn& column = def.GetIndexColumn(static_cast<int32_t>(i));
      column.FieldName = fields.GetDef(spec.columns[i].first)->Name;
      column.Descending = spec.columns[i].second;
      column.MaxIndexedSize = 20;
    }
  }

  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  TZORFilterDoubleServices services;
  // Declared after services, so it is destroyed first and the old services are back before this
  // object disappears.
  TScopedServices installed(&services);
  ModelEngine* engine = &given_engine;
  engine->CreateTable(fields, indexes);
  TZORCursor* cursor = &engine->OpenCursor();

  // --- The table --------------------------------------------------------------
  std::vector<ModelRow> rows;
  // Gives 0 to 25 rows; the empty table is a case of its own in the moves below.
  const int row_count = static_cast<int>(random() % 26);
  for (int i = 0; i < row_count; ++i) {
    ModelRow row;
    row.a = RandomInt(random, 0, 5);
    row.b = RandomText(random);
    row.c = RandomInt(random, 0, 3);
    TZORVariant values[3];
    for (int f = 0; f < 3; ++f) ToVariant(row, f, values[f]);
    const TZORVariant* pointers[3] = {&values[0], &values[1], &values[2]};
    ASSERT_TRUE(engine->Insert(*cursor, pointers)) << cursor->ErrorMessage;
    // The page number ties the model row to the stored record. It identifies the row in later
    // checks and orders rows with equal keys.
    row.id = cursor->CurrentRecordID.PageNo;
    rows.push_back(row);
  }
  cursor = &engine->OpenCursor();

  // --- The view -----------------------------------------------------------------
  const bool distinct = random() % 4 == 0;
  // Distinct on A is expected to use IA, so the index is fixed and nothing is drawn. Otherwise the
  // draw of 0 to 3 becomes -1 to 2, covering the physical order and all three indexes.
  int index_no = distinct ? 0 : static_cast<int>(random() % 4) - 1;  // -1 physical
  if (distinct) {
    cursor->ApplyDistinct({"A"}, {"ASC"}, {"CASE"});
    ASSERT_EQ(cursor->IndexName(), "IA");
  } else {
    engine->UseIndex(*cursor, index_no >= 0 ? kIndexes[index_no].name : "");
  }
  const IndexSpec* index = index_no >= 0 ? &kIndexes[index_no] : nullptr;

  std::vector<FilterTermSpec> terms;
  const int term_count = static_cast<int>(random() % 3);
  static const TZORDataOperator kOps[] = {doEQ, doNE, doLT, doGT, doLE, doGE};
  for (int t = 0; t < term_count; ++t) {
    // Braced initializers are evaluated left to right, so column, operator and nesting are drawn
    // in a fixed order. Constructor-style parentheses would not guarantee that.
    FilterTermSpec term{static_cast<int>(random() % 3), kOps[random() % 6], {}, random() % 4 == 0};
    term.constant.a = RandomInt(random, 0, 5, false);
    term.constant.b = RandomText(random, false);
    term.constant.c = RandomInt(random, 0, 3, false);
    terms.push_back(term);
  }
  TZORFilterDouble* filter = nullptr;
  if (!terms.empty()) {
    auto expression = std::make_unique<TZORFilterDouble>(cursor);
    TZORFilterTerm* group = nullptr;
    for (const FilterTermSpec& term : terms) {
      TZORVariant constant;
      ToVariant(term.constant, term.column, constant);
      // All nested terms share one group, made when the first of them appears.
      if (term.nested && group == nullptr) group = &expression->AddGroup();
      expression->AddTerm(term.column, term.op, constant, term.nested ? group : nullptr);
    }
    // The plain pointer is taken before ownership moves to the cursor, and the check at the end of
    // each step uses it. The cursor must keep this expression until the walk is over.
    filter = expression.get();
    cursor->FilterExpression = std::move(expression);
    cursor->DisableRecordBitmap();
  }
  const int32_t filter_terms = filter != nullptr ? filter->TermCount() : 0;

  const bool hook = random() % 4 == 0;
  const int32_t c_offset = cursor->FieldDefs.GetDef(2)->MemoryOffset();
  if (hook) {
    // Rejects rows with C = 1 and lets NULL through; passes_filter repeats this rule for the
    // model. The offset is captured by value, and memcpy reads the field without assuming that it
    // is aligned.
    cursor->FilterRecord = [c_offset](uint8_t* buffer, void*) {
      if (IsNullField(buffer, 2)) return true;
      int16_t c;
      std::memcpy(&c, buffer + c_offset, 2);
      return c != 1;
    };
    cursor->DisableRecordBitmap();
  }

  // Range bounds in key-buffer form, owned here.
  struct Bound {
    bool present = false;
    ModelRow key;
    int count = 0;
    bool exclusive = false;
    TZORBuffer buffer;
  } start, end;
  // A range needs an index. Each bound is left out one time in three, so a range may be open at
  // either end, and if both are missing ApplyRange is not called.
  if (index != nullptr && random() % 2 == 0) {
    for (Bound* bound : {&start, &end}) {
      if (random() % 3 == 0) continue;
      bound->present = true;
      // A bound may cover only the leading columns: 1 or 2 for IAC, always 1 for the others. Only
      // these columns are written to the key buffer.
      bound->count = 1 + static_cast<int>(random() % index->columns.size());
      bound->exclusive = random() % 2 == 0;
      bound->key.a = RandomInt(random, 0, 5, false);
      bound->key.b = RandomText(random, false);
      bound->key.c = RandomInt(random, 0, 3, false);
      bound->buffer = TZORBuffer(cursor->AllocateKeyRecordBuffer());
      cursor->InternalInitKeyBuffer(bound->buffer.get());
      for (int i = 0; i < bound->count; ++i) {
        TZORVariant value;
        ToVariant(bound->key, index->columns[static_cast<size_t>(i)].first, value);
        cursor->SetFieldValue(value, index->columns[static_cast<size_t>(i)].first, true, bound->buffer.get());
      }
    }
    if (start.present || end.present)
      cursor->ApplyRange(start.present ? start.buffer.get() : nullptr, end.present ? end.buffer.get() : nullptr,
                         start.count, end.count, start.exclusive, end.exclusive);
  }

  // --- The model of the view ----------------------------------------------------
  auto in_range = [&](const ModelRow& row) {
    // Bounds follow index order, not value order. With start "B" on the descending IBD, "BA" lies
    // before the start and is rejected, while "AB" is inside. An exclusive bound drops every row
    // equal in the compared columns: on IAC with A=2 and count 1, all rows with A=2 go, whatever
    // their C.
    if (start.present) {
      const int c = CompareByIndex(*index, row, start.key, start.count);
      if (start.exclusive ? c <= 0 : c < 0) return false;
    }
    if (end.present) {
      const int c = CompareByIndex(*index, row, end.key, end.count);
      if (end.exclusive ? c >= 0 : c > 0) return false;
    }
    return true;
  };
  auto passes_filter = [&](const ModelRow& row) {
    for (const FilterTermSpec& term : terms) {
      TZORVariant constant;
      ToVariant(term.constant, term.column, constant);
      const std::optional<int> c = CompareColumn(row, term.column, constant);
      // NULL fails every operator, doNE included.
      if (!c) return false;
      const bool ok = term.op == doEQ ? *c == 0 : term.op == doNE ? *c != 0 : term.op == doLT ? *c < 0
                    : term.op == doGT ? *c > 0 : term.op == doLE ? *c <= 0 : *c >= 0;
      if (!ok) return false;
    }
    return !hook || !row.c || *row.c != 1;
  };
  std::vector<ModelRow> ordered = rows;
  std::stable_sort(ordered.begin(), ordered.end(), [&](const ModelRow& x, const ModelRow& y) {
    if (index != nullptr) {
      const int r = CompareByIndex(*index, x, y, static_cast<int>(index->columns.size()));
      if (r != 0) return r < 0;
    }
    // Rows with equal keys follow their page numbers, and without an index this is the whole
    // order.
    return x.id < y.id;
  });
  std::vector<ModelRow> searchable;  // the view without distinct: Locate and FindKey
  for (const ModelRow& row : ordered)
    if (in_range(row) && passes_filter(row)) searchable.push_back(row);
  std::vector<ModelRow> view;
  // Comparing with the last kept row is enough, because distinct uses IA and equal values of A are
  // adjacent. NULLs count as equal: A values NULL, NULL, 1, 1, 3 leave three rows, each the first
  // of its group. Range and filter are applied before this, so a rejected row cannot hide a later
  // one with the same A.
  for (const ModelRow& row : searchable)
    if (!distinct || view.empty() || CompareKey(view.back(), row, 0, false) != 0) view.push_back(row);
  const int n = static_cast<int>(view.size());
  std::string description = "rows " + std::to_string(rows.size()) + " view " + std::to_string(n) + " index " +
                            std::to_string(index_no) + (distinct ? " distinct" : "") + (hook ? " hook" : "") +
                            " terms " + std::to_string(terms.size()) + " range " + std::to_string(start.present) +
                            std::to_string(end.present);
  for (const FilterTermSpec& term : terms)
    description += " [col " + std::to_string(term.column) + " op " + std::to_string(int(term.op)) +
                   (term.nested ? " nested" : "") + "]";
  SCOPED_TRACE(description);

  // --- The walk -----------------------------------------------------------------
  int position = -1;  // index into view; -1 before the first, n after the last
  // True while the cursor stands at an edge after InternalFirst or InternalLast, with no current
  // record; reaching a record clears it. It matters for GetRecNo, which must then answer -1.
  bool flagged = true;
  cursor->InternalFirst();
  // A failed ASSERT in here returns only from the lambda, so each call is wrapped in
  // ASSERT_NO_FATAL_FAILURE to stop the scenario too.
  auto expect_current = [&](const ModelRow& row, const char* what) {
    ASSERT_EQ(cursor->CurrentRecordID.PageNo, row.id) << what;
    TZORVariant a;
    cursor->GetFieldValue(a, 0, true);
    ASSERT_EQ(a.IsNull(), !row.a.has_value()) << what;
    if (row.a) {
      ASSERT_EQ(a.AsInteger(), *row.a) << what;
    }
  };
  for (int step = 0; step < 40; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // 0 and 1 go to the edges, 2 to 4 move, 5 sets the record number, 6 checks the counts, 7
    // locates, 8 and 9 search by key. Steps that do not fit the view, such as a key search without
    // an index, only run the filter check.
    const int op = static_cast<int>(random() % 10);
    if (op == 0) {
      cursor->InternalFirst();
      position = -1;
      flagged = true;
    } else if (op == 1) {
      cursor->InternalLast();
      position = n;
      flagged = true;
    } else if (op <= 4) {
      const bool forward = op != 4;
      const TZORGetRecordResult result = cursor->GetRecordBuffer(forward ? grmNext : grmPrior);
      // From the front edge (-1) next leads to 0, and from the back edge (n) prior leads to n - 1,
      // so the first move after InternalFirst or InternalLast yields the outermost record.
      int target = forward ? position + 1 : position - 1;
      if (flagged && forward && position == n) target = n + 1;
      if (flagged && !forward && position == -1) target = -2;
      // A move past either end changes neither position nor flagged: with n = 3 and position 2,
      // next must give EOF and leave the cursor on the third record.
      if (target >= 0 && target < n) {
        ASSERT_EQ(int(result), int(grrOK)) << (forward ? "next" : "prior") << " from " << position;
        position = target;
        flagged = false;
        ASSERT_NO_FATAL_FAILURE(expect_current(view[static_cast<size_t>(position)], "move"));
      } else {
        // A table without records answers every move with EOF.
        ASSERT_EQ(int(result), int(forward || rows.empty() ? grrEOF : grrBOF))
            << (forward ? "next" : "prior") << " from " << position << " flagged " << flagged << " now at "
            << cursor->CurrentRecordID.PageNo;
      }
    } else if (op == 5) {
      // Draws from -1 to n + 2, so both sides are overrun. With n = 5, a wanted 7 is clamped to 5
      // and ends at position 4, and -1 becomes record 1 at position 0.
      const int64_t wanted = static_cast<int64_t>(random() % static_cast<unsigned>(n + 4)) - 1;
      cursor->SetRecNo(wanted);
      if (n > 0) {  // an empty view leaves the cursor where it was
        position = static_cast<int>(std::clamp<int64_t>(wanted, 1, n)) - 1;
        flagged = false;
        ASSERT_EQ(cursor->GetRecordBuffer(grmCurrent), grrOK);
        ASSERT_NO_FATAL_FAILURE(expect_current(view[static_cast<size_t>(position)], "recno"));
      }
    } else if (op == 6) {
      ASSERT_EQ(cursor->GetRecordCount(), n);
      // Record numbers count from 1 within the view, not the table, so rows removed by range,
      // filter or distinct are not counted.
      ASSERT_EQ(cursor->GetRecNo(), flagged || n == 0 ? -1 : position + 1);
    } else if (op == 7 && !distinct) {
      // Locate one column's value: the first such record of the view.
      const int column = static_cast<int>(random() % 3);
      ModelRow probe;
      probe.a = RandomInt(random, 0, 5, false);
      probe.b = RandomText(random, false);
      probe.c = RandomInt(random, 0, 3, false);
      TZORVariant value;
      ToVariant(probe, column, value);
      const TZORVariant* values[1] = {&value};
      const bool found = cursor->Locate(fields.GetDef(column)->Name, values, false, false);
      auto hit = std::find_if(view.begin(), view.end(), [&](const ModelRow& row) {
        const std::optional<int> c = CompareColumn(row, column, value);
        return c && *c == 0;
      });
      ASSERT_EQ(found, hit != view.end()) << "locate";
      // After a miss the model keeps its position, so the following steps check that a failed
      // search left the cursor where it was.
      if (found) {
        position = static_cast<int>(hit - view.begin());
        flagged = false;
        ASSERT_NO_FATAL_FAILURE(expect_current(*hit, "locate"));
      }
    } else if (op >= 8 && index != nullptr && !distinct) {
      const int count = 1 + static_cast<int>(random() % index->columns.size());
      ModelRow key;
      // Unlike the range bounds, these keys may be NULL. CompareByIndex treats two NULLs as equal,
      // so a search for NULL must find the rows with NULL.
      key.a = RandomInt(random, 0, 5);
      key.b = RandomText(random);
      key.c = RandomInt(random, 0, 3);
      cursor->InternalInitKeyBuffer(cursor->KeyBuffer);
      for (int i = 0; i < count; ++i) {
        TZORVariant value;
        ToVariant(key, index->columns[static_cast<size_t>(i)].first, value);
        cursor->SetFieldValue(value, index->columns[static_cast<size_t>(i)].first, true, cursor->KeyBuffer);
      }
      // Must agree with the number of columns just written, since the model compares exactly that
      // many.
      cursor->KeyFieldCount = count;
      static const TZORSearchCondition kKinds[] = {scEqual, scLower, scGreater, scLowerEqual, scGreaterEqual};
      const TZORSearchCondition kind = kKinds[random() % 5];
      const bool found = cursor->FindKey(kind);
      // The first match in view order is expected for every condition, not the one nearest to the
      // key. With A values 1, 2, 4 and key 4, scLower must land on 1; with key 2, scGreater lands
      // on 4.
      auto hit = std::find_if(view.begin(), view.end(),
                              [&](const ModelRow& row) { return Holds(kind, CompareByIndex(*index, row, key, count)); });
      ASSERT_EQ(found, hit != view.end()) << "findkey";
      if (found) {
        position = static_cast<int>(hit - view.begin());
        flagged = false;
        ASSERT_EQ(cursor->GetRecordBuffer(grmCurrent), grrOK);
        ASSERT_NO_FATAL_FAILURE(expect_current(*hit, "findkey"));
      }
    }
    // Every search gives the filter back whole.
    if (filter != nullptr) {
      // Runs after every step, whatever the operation was, so a term added for a search and left
      // behind shows up at the step that caused it.
      ASSERT_EQ(filter->TermCount(), filter_terms);
      ASSERT_FALSE(filter->HasDuplicates());
    }
  }
}

}  // namespace zor
