/*
 * Runs SQL text as a data set. A change to the lines in sql_ closes the query and derives text_
 * and the parameter list again; PrepareStep then compiles the statement, and Run fills its
 * parameters and executes it, for ExecSQL without a result and for CreateCursorHandle with a
 * cursor for the data set. The database use flags decide how long the statement lives. A data link
 * to a master closes and reopens the query as the master's record changes, so parameters not bound
 * by the caller follow the master's fields.
 */
#include "engine/components/zor_query.h"

#include <exception>
#include <string>

#include "engine/components/statements/zor_sql_processor.h"
#include "engine/components/zor_query_sql_text.h"
#include "engine/components/zor_variant_conversion.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/values/zor_types.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/db_error.h"
#include "platform/dataset/filer.h"

namespace zor {

namespace {

// A colon between double quotes is text, never a parameter: it is hidden
// from the parameter parser and put back afterwards.
constexpr std::string_view kQuotedColon = "\":\"";
constexpr std::string_view kCutColon = "<cut colon>";

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, or the loop would not end.
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

}  // namespace

// --- TZORQueryDataLink -----------------------------------------------------------------------

zetdb::TDataSet* TZORQueryDataLink::GetDetailDataSet() const { return &query_; }

void TZORQueryDataLink::ActiveChanged() {
  // A closed query needs nothing here: its next run reads the master's values anyway.
  if (query_.Active()) query_.RefreshParams();
}

void TZORQueryDataLink::CheckBrowseMode() {
  if (query_.Active()) query_.CheckBrowseMode();
}

void TZORQueryDataLink::RecordChanged(zetdb::TField* field) {
  // A null field stands for the record as a whole; a change to a single field does not run the
  // query again.
  if (field == nullptr && query_.Active()) query_.RefreshParams();
}

// --- TZORQuery -------------------------------------------------------------------------------

TZORQuery::TZORQuery(zetdb::TComponent* owner)
    : TZORDataSet(owner), params_(this), data_link_(std::make_unique<TZORQueryDataLink>(*this)) {
  sql_.OnChange = [this](zetdb::TStrings*) { SQLChanged(); };
}

TZORQuery::~TZORQuery() {
  try {
    CloseForDatabase();
  } catch (...) {  // a destructor never raises
  }
  // The handler captures this object, so it goes before the members are destroyed.
  sql_.OnChange = nullptr;
  data_link_->SetDataSource(nullptr);
}

void TZORQuery::SetSQL(const zet::AnsiString& text) {
  // Setting the same text again keeps the open result and the prepared statement.
  if (text == SQLText()) return;
  // Closing comes before the list is touched: a close that is refused raises here and leaves the
  // old text with its result.
  CloseForDatabase();
  // The change is announced at EndUpdate, when given_text_ and given_lines_ already fit the new
  // lines; SQLChanged reads both through SQLText.
  sql_.BeginUpdate();
  try {
    sql_.SetText(text);
    given_text_ = text;
    given_lines_ = sql_.JoinedText();
  } catch (...) {
    sql_.EndUpdate();
    throw;
  }
  sql_.EndUpdate();
}

// Returns the text exactly as it was given to SetSQL while the lines are still those it produced.
// Once a line has been edited directly, the joined lines count instead.
zet::AnsiString TZORQuery::SQLText() const {
  zet::AnsiString lines = sql_.JoinedText();
  return lines == given_lines_ ? given_text_ : lines;
}

void TZORQuery::SQLChanged() {
  const zet::AnsiString sql = SQLText();
  // While the component is being loaded, its parameters come from "ParamData" and the binary block
  // from "Data". Neither is touched here, so the order in which the properties are read does not
  // matter; the parse yields text_ and its own list is dropped.
  if (HasState(zetdb::csReading)) {
    zetdb::TParams scratch(this);
    text_ = scratch.ParseSQL(sql, false);
    return;
  }
  CloseForDatabase();
  // The block belonged to the former text; without it "Data" is no longer stored.
  sql_binary_.reset();
  if (ParamCheck || HasState(zetdb::csDesigning)) {
    zetdb::TParams parsed(this);
    // For example, SELECT ":" FROM t WHERE id = :id is parsed as SELECT <cut colon> FROM t WHERE
    // id = :id, which leaves id as the one parameter.
    const std::string hidden = ReplaceAll(sql, kQuotedColon, kCutColon);
    text_ = ReplaceAll(parsed.ParseSQL(hidden, true), kCutColon, kQuotedColon);
    // Values already set move into the new list before it replaces the old one; the other way
    // round they would be lost.
    parsed.AssignValues(params_);
    params_.Assign(parsed);
  } else {
    // Without the check, params_ stays as the caller filled it.
    text_ = sql;
  }
  DataEvent(zetdb::dePropertyChange);
}

void TZORQuery::SetDataSource(zetdb::TDataSource* source) {
  if (source != nullptr && IsLinkedTo(source)) zetdb::DatabaseError(zetdb::msg::kCircularDataLink, this);
  data_link_->SetDataSource(source);
}

// Asks the statement while there is one, else returns the count saved when it was freed. After an
// ExecSQL that changed 3 rows without Prepare, the statement is already gone and the saved 3 is
// returned; after a run that gave a cursor, nothing is saved and the value stays -1.
int64_t TZORQuery::RowsAffected() const { return stmt_ != nullptr ? stmt_->RowsAffected : rows_affected_; }

void TZORQuery::SetPrepared(bool value) {
  if (value) {
    Prepare();
  } else {
    UnPrepare();
  }
}

void TZORQuery::Prepare() {
  // This flag keeps the statement between runs: when a run clears its own flag, SetDatabaseUseFlag
  // still finds this one set.
  SetDatabaseUseFlag(dbfPrepared, true);
  PrepareStep(true);
}

void TZORQuery::UnPrepare() {
  // The statement goes first, while the flag is still set.
  PrepareStep(false);
  SetDatabaseUseFlag(dbfPrepared, false);
}

// Compiles or frees the statement without touching the use flags. Asking for the state it already
// has does nothing, so Run may call it each time and reuse a prepared statement.
void TZORQuery::PrepareStep(bool value) {
  if (Handle() != nullptr) {
    if (value) throw EZORException(err::kQueryPrepareOpenDataSet);
    // The open result uses the statement (its filters, its subqueries):
    // it closes before the statement goes.
    Close();
  }
  if (prepared_ == value) return;
  if (value) {
    rows_affected_ = -1;
    check_rows_affected_ = true;
    // SQLText is compiled, not text_; CopyParamsToStatement passes each value with its parameter's
    // name.
    const zet::AnsiString sql = SQLText();
    if (sql.size() < 2) throw EZORException(err::kQueryNoSqlStatement);
    std::unique_ptr<TZORSQLProcessor> stmt = NewSQLProcessor(*this);
    stmt->RequestLive = RequestLive;
    stmt->InMemory = InMemory();
    stmt->PrepareStatement(sql);
    // Taken over after compiling succeeded: when PrepareStatement raises, stmt_ stays null and
    // prepared_ false, and the next call tries again.
    stmt_ = std::move(stmt);
  } else {
    if (check_rows_affected_ && stmt_ != nullptr) rows_affected_ = stmt_->RowsAffected;
    stmt_.reset();
  }
  prepared_ = value;
}

void TZORQuery::SetParamsFromMaster() {
  zetdb::TDataSet* master = data_link_->DataSet();
  if (master == nullptr) return;
  master->FieldDefs().Update();
  for (int i = 0; i < params_.Count(); ++i) {
    zetdb::TParam& param = params_[i];
    // Values the caller has bound win over the master's.
    if (param.Bound()) continue;
    const zetdb::TField* field = master->FieldByName(param.Name());
    param.AssignFieldValue(*field, field->Value());
    // Left unbound, so that the next run reads the master's current record again.
    param.SetBound(false);
    // A NULL from the master is passed on as an integer NULL, whatever the field's type.
    if (param.IsNull()) param.SetDataType(zetdb::ftInteger);
  }
}

void TZORQuery::CopyParamsToStatement() {
  if (params_.Count() == 0) return;
  // The list is built anew for each run, so no value of an earlier run remains. The statement must
  // exist by now, which is why Run prepares first.
  stmt_->SQLParams.Clear();
  for (int i = 0; i < params_.Count(); ++i) {
    const zetdb::TParam& param = params_[i];
    TZORSQLParam& target = stmt_->SQLParams.AddCreated();
    target.Name = param.Name();
    const zetdb::TFieldType type = param.DataType();
    // A typed parameter is a value (or NULL) of its column type's storage
    // type, so a NULL string parameter compares as a NULL string.
    if (type != zetdb::ftUnknown) target.Clear(AdvancedToBaseFieldType(DataTypeToAdvancedFieldType(type)));
    // A NULL is complete at this point: the target keeps the typed NULL set above.
    if (param.IsNull()) continue;
    switch (type) {
      case zetdb::ftTime:
        target.SetAsTTime(param.AsDateTime());
        break;
      case zetdb::ftBlob:
      case zetdb::ftGraphic: {
        const std::vector<uint8_t> bytes = param.AsBytes();
        target.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), bftBlob, true);
        break;
      }
      // Memo texts are passed as plain text values, not as BLOBs.
      case zetdb::ftMemo:
      case zetdb::ftFmtMemo:
        // Replaces the storage type derived from the column type above.
        target.Clear(bftVarchar);
        target.SetAsAnsiString(param.AsString());
        break;
      case zetdb::ftWideMemo:
        target.Clear(bftWideVarchar);
        target.SetAsWideString(param.AsWideString());
        break;
      default:
        SetAsVariant(target, param.Value());
        break;
    }
  }
}

std::unique_ptr<TZORCursor> TZORQuery::Run(bool with_result) {
  if (sql_.Count() == 0) throw EZORException(err::kQueryNoSqlLines);
  // Only the statement, not the prepared flag: a run holds the database
  // through its own flag, so the statement goes with the run unless
  // Prepare asked to keep it.
  PrepareStep(true);
  SetParamsFromMaster();
  CopyParamsToStatement();
  std::unique_ptr<TZORCursor> cursor;
  if (with_result) {
    cursor = stmt_->OpenQuery();
    if (cursor != nullptr) {
      TZORDatabase* database = Database();
      // InternalRefresh later chooses by this whether to run the statement again.
      SetReadOnly(stmt_->ReadOnly || (database != nullptr && database->ReadOnly));
    }
  } else {
    stmt_->ExecuteQuery();
  }
  // Tells PrepareStep whether the statement's row count is worth saving when it is freed.
  check_rows_affected_ = cursor == nullptr;
  return cursor;
}

void TZORQuery::ExecSQL() {
  CheckInactive();
  SetDatabaseUseFlag(dbfExecuting, true);
  try {
    Run(false);
  } catch (...) {
    SetDatabaseUseFlag(dbfExecuting, false);
    throw;
  }
  SetDatabaseUseFlag(dbfExecuting, false);
}

std::unique_ptr<TZORCursor> TZORQuery::CreateCursorHandle() {
  TZORDatabase* database = Database();
  const bool silent = database != nullptr && database->SilentMode;
  // Silent for the length of the run; the former setting comes back on success, on an error and
  // when there is no result.
  if (database != nullptr) database->SilentMode = true;
  try {
    auto cursor = Run(true);
    // The statements ran and keep their effects; there is just nothing to
    // show. Saying so beats the data set's general "Error creating table
    // handle".
    if (cursor == nullptr) throw EZORException(err::kQueryNoResultSet);
    if (database != nullptr) database->SilentMode = silent;
    return cursor;
  } catch (...) {
    if (database != nullptr) database->SilentMode = silent;
    throw;
  }
}

void TZORQuery::CloseForDatabase() {
  // A close that raised but closed (a table lock not released) still lets
  // go of the statement; a refused one keeps the query as it is.
  std::exception_ptr failure;
  try {
    Close();
  } catch (...) {
    if (Active()) throw;
    failure = std::current_exception();
  }
  UnPrepare();
  if (failure) std::rethrow_exception(failure);
}

void TZORQuery::SetDatabaseUseFlag(TZORDatabaseUseFlag flag, bool value) {
  if (!value && IsDatabaseUseFlagSet(flag)) {
    bool others = false;
    // Looks at the flags numbered 0 to 15. During an ExecSQL without Prepare dbfExecuting is the
    // last one set, so clearing it frees the statement; after Prepare, dbfPrepared is set as well
    // and the statement stays.
    for (int f = 0; f < 16; ++f)
      if (f != flag && IsDatabaseUseFlagSet(static_cast<TZORDatabaseUseFlag>(f))) others = true;
    if (!others) PrepareStep(false);
  }
  // Cleared after the statement is freed, so the statement does not outlast the last use of the
  // database.
  TZORDataSet::SetDatabaseUseFlag(flag, value);
}

// Reopens the query with the master's present values. It does not ask whether the query was open,
// so the data link checks that first; on a closed query it would open it.
void TZORQuery::RefreshParams() {
  DisableControls();
  try {
    zetdb::TDataSet* master = data_link_->DataSet();
    // While the master is in dsSetKey its fields hold a search key being entered, not a record.
    if (master != nullptr && master->Active() && master->State() != zetdb::dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

void TZORQuery::InternalRefresh() {
  if (!Active()) return;
  // A read-only result is renewed by running the statement again, with parameters read anew from
  // the master; other results are refreshed by the base class.
  if (ReadOnly()) {
    Close();
    Open();
  } else {
    TZORDataSet::InternalRefresh();
  }
}

void TZORQuery::GetDetailLinkFields(std::vector<zetdb::TField*>& master_fields,
                                    std::vector<zetdb::TField*>& detail_fields) {
  master_fields.clear();
  detail_fields.clear();
  zetdb::TDataSet* master = data_link_->DataSet();
  if (master == nullptr) return;
  for (int i = 0; i < params_.Count(); ++i) {
    zetdb::TField* field = master->FindField(params_[i].Name());
    // Parameters without a master field of their name are set by the caller and link nothing.
    if (field == nullptr) continue;
    master_fields.push_back(field);
    if (zetdb::TField* own = FindField(params_[i].Name())) detail_fields.push_back(own);
  }
}

// --- Stored properties -----------------------------------------------------------------------

void TZORQuery::DefineProperties(zetdb::TFiler& filer) {
  TZORDataSet::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "Data",
      [this](zetdb::TStream& stream) {
        std::string bytes(static_cast<size_t>(stream.Size()), '\0');
        stream.SetPosition(0);
        if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        sql_binary_ = std::move(bytes);
      },
      [this](zetdb::TStream& stream) {
        stream.WriteBuffer(sql_binary_->data(), static_cast<int64_t>(sql_binary_->size()));
      },
      sql_binary_.has_value());
  // Stored when they differ from an ancestor's, or without one when there
  // are any.
  bool params_stored = params_.Count() > 0;
  // Against an ancestor a difference counts, not the number: with two parameters there and none
  // here, the empty list is stored, or loading would bring the two back.
  if (auto* ancestor = dynamic_cast<TZORQuery*>(filer.Ancestor())) params_stored = !params_.IsEqual(ancestor->params_);
  filer.DefineProperty(
      "ParamData",
      [this](zetdb::TReader& reader) {
        reader.ReadValue();  // the collection's tag
        params_.ReadCollection(reader);
      },
      [this](zetdb::TWriter& writer) { params_.WriteCollection(writer); }, params_stored);
}

// --- Provider --------------------------------------------------------------------------------

zet::AnsiString TZORQuery::PSGetTableName() { return TableNameOfSQL(SQLText()); }

void TZORQuery::PSSetCommandText(const zet::AnsiString& text) {
  // An empty text leaves the present SQL in place.
  if (!text.empty()) SetSQL(text);
}

std::unique_ptr<zetdb::TIndexDef> TZORQuery::PSGetDefaultOrder() {
  // An order the base class knows takes precedence over the one read from the SQL text.
  if (auto order = TZORDataSet::PSGetDefaultOrder()) return order;
  return OrderOfSQL(SQLText());
}

void TZORQuery::PSSetParams(zetdb::TParams* params) {
  if (params != nullptr && params->Count() > 0) params_.Assign(*params);
  // Closed even when no parameters came, so that the next open runs the statement again; a
  // prepared statement is kept.
  Close();
}

}  // namespace zor
