#include "engine/components/statements/zor_sql_subquery_runner.h"

#include "engine/components/statements/zor_sql_select.h"
#include "engine/components/statements/zor_sql_table_access.h"
#include "engine/components/zor_table.h"
#include "engine/core/base/zor_except.h"

namespace zor {

namespace {

// Puts the lexer back where it was when the scope ends.
struct RestorePosition {
  TZORLexer& lexer;
  int32_t token_no;
  ~RestorePosition() { lexer.SetCurrentTokenNo(token_no); }
};

}  // namespace

void TZORSQLSubqueryRunner::Skip(TZORLexer& lexer) {
  // Each run of a statement parses it again, and with it every query
  // nested in it: without the note a query n levels down would be parsed
  // once for every level above it and every time each of those runs.
  TZORLexer::TNestedQueryNote& note = lexer.NestedQueryNote(lexer.GetCurrentTokenNo());
  if (note.EndTokenNo >= 0) {
    lexer.SetCurrentTokenNo(note.EndTokenNo);
    return;
  }
  const int32_t start = lexer.GetCurrentTokenNo();
  NewCommand<TZORSQLUnion>(lexer, query_);
  lexer.NestedQueryNote(start).EndTokenNo = lexer.GetCurrentTokenNo();
}

void TZORSQLSubqueryRunner::Run(TZORLexer& lexer, int32_t token_no, TZORRecordSource* outer, TZORAO* outer_ao,
                                TZORSubqueryResult& result) {
  RestorePosition restore{lexer, lexer.GetCurrentTokenNo()};
  lexer.SetCurrentTokenNo(token_no);
  std::unique_ptr<TZORSQLUnion> statement = NewCommand<TZORSQLUnion>(lexer, query_);
  statement->OuterRow = outer;
  statement->OuterAO = outer_ao;
  statement->ExecSQL();
  std::unique_ptr<TZORCursor> cursor = statement->TakeResultCursor();
  result = {};
  if (cursor == nullptr) return;
  if (cursor->VisibleFieldDefs.Count() == 0) cursor->InternalInitFieldDefs();
  cursor->UseOwnRecordBuffers();
  const TZORFieldDefs& fields = cursor->VisibleFieldDefs;
  const std::vector<int32_t>& declared = statement->DeclaredSizes();
  for (int32_t i = 0; i < fields.Count(); ++i) {
    const size_t c = static_cast<size_t>(i);
    result.FieldTypes.push_back(fields.GetDef(i)->AdvancedFieldType());
    result.FieldSizes.push_back(c < declared.size() ? declared[c] : fields.GetDef(i)->FieldSize());
  }
  cursor->InternalFirst();
  while (cursor->GetRecordBuffer(grmNext) == grrOK) {
    std::vector<TZORVariant>& row = result.Rows.emplace_back(static_cast<size_t>(fields.Count()));
    for (int32_t i = 0; i < fields.Count(); ++i) cursor->GetFieldContents(row[static_cast<size_t>(i)], i);
  }
}

bool TZORSQLSubqueryRunner::CanBind(TZORLexer& lexer, int32_t token_no, TZORAO* outer_ao, TZORRecordSource* outer) {
  // A query that binds with no outer row binds with any (its own tables
  // answer first): asked once, that spares building it (and so every
  // query nested in it) for each operator its condition is offered to,
  // and again each time the statement holding it is built.
  int8_t self_contained = lexer.NestedQueryNote(token_no).SelfContained;
  if (self_contained < 0) {
    self_contained = Builds(lexer, token_no, nullptr, nullptr) ? 1 : 0;
    lexer.NestedQueryNote(token_no).SelfContained = self_contained;
  }
  return self_contained == 1 || Builds(lexer, token_no, outer_ao, outer);
}

bool TZORSQLSubqueryRunner::Builds(TZORLexer& lexer, int32_t token_no, TZORAO* outer_ao, TZORRecordSource* outer) {
  RestorePosition restore{lexer, lexer.GetCurrentTokenNo()};
  lexer.SetCurrentTokenNo(token_no);
  std::unique_ptr<TZORSQLUnion> statement = NewCommand<TZORSQLUnion>(lexer, query_);
  try {
    statement->BuildAOTree(outer_ao, outer);
  } catch (const EZORException&) {
    return false;
  }
  return true;
}

int64_t TZORSQLSubqueryRunner::LastAutoincValue(const std::string& table, const std::string& column, bool in_memory,
                                                TZORAdvancedFieldType& type) {
  TZORSQLTableRef ref;
  ref.TableName = table;
  TZORSQLTableAccess access(query_, ref, in_memory || query_.InMemory());
  std::unique_ptr<TZORTable> component = access.NewTableComponent();
  component->SetReadOnly(true);
  component->Open();
  const TZORAdvFieldDef* def = component->AdvFieldDefs().Find(column);
  if (def == nullptr) throw EZORException(err::kSqlLastAutoincFieldNotFound, {column});
  type = def->DataType;
  const int64_t value = component->LastAutoincValue(column);
  component->Close();
  return value;
}

}  // namespace zor
