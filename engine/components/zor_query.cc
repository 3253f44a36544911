#include "engine/components/zor_query.h"

#include <string>

#include "engine/components/statements/zor_sql_processor.h"
#include "engine/core/base/zor_except.h"

namespace zor {

namespace {

// A colon between double quotes is text, never a parameter: it is hidden
// from the parameter parser and put back afterwards.
constexpr std::string_view kQuotedColon = "\":\"";
constexpr std::string_view kCutColon = "<cut colon>";

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

}  // namespace

TZORQuery::TZORQuery(zetdb::TComponent* owner) : TZORDataSet(owner), params_(this) {}

TZORQuery::~TZORQuery() {
  try {
    CloseForDatabase();
  } catch (...) {  // a destructor never raises
  }
}

void TZORQuery::SetSQL(const zet::AnsiString& text) {
  if (text == sql_) return;
  CloseForDatabase();
  sql_ = text;
  if (ParamCheck) {
    zetdb::TParams parsed(this);
    const std::string hidden = ReplaceAll(sql_, kQuotedColon, kCutColon);
    text_ = ReplaceAll(parsed.ParseSQL(hidden, true), kCutColon, kQuotedColon);
    parsed.AssignValues(params_);
    params_.Assign(parsed);
  } else {
    text_ = sql_;
  }
  DataEvent(zetdb::dePropertyChange);
}

int64_t TZORQuery::RowsAffected() const { return stmt_ != nullptr ? stmt_->RowsAffected : rows_affected_; }

void TZORQuery::SetPrepared(bool value) {
  if (value) {
    Prepare();
  } else {
    UnPrepare();
  }
}

void TZORQuery::Prepare() {
  SetDatabaseUseFlag(dbfPrepared, true);
  PrepareStep(true);
}

void TZORQuery::UnPrepare() {
  PrepareStep(false);
  SetDatabaseUseFlag(dbfPrepared, false);
}

void TZORQuery::PrepareStep(bool value) {
  if (Handle() != nullptr) {
    if (value) throw EZORException(err::kQueryPrepareOpenDataSet);
  }
  if (prepared_ == value) return;
  if (value) {
    rows_affected_ = -1;
    check_rows_affected_ = true;
    if (sql_.size() < 2) throw EZORException(err::kQueryNoSqlStatement);
    std::unique_ptr<TZORSQLProcessor> stmt = NewSQLProcessor(*this);
    stmt->RequestLive = RequestLive;
    stmt->InMemory = InMemory();
    stmt->PrepareStatement(sql_);
    stmt_ = std::move(stmt);
  } else {
    if (check_rows_affected_ && stmt_ != nullptr) rows_affected_ = stmt_->RowsAffected;
    stmt_.reset();
  }
  prepared_ = value;
}

std::unique_ptr<TZORCursor> TZORQuery::Run(bool with_result) {
  if (sql_.empty()) throw EZORException(err::kQueryNoSqlLines);
  Prepare();
  stmt_->SQLParams.Clear();
  for (int i = 0; i < params_.Count(); ++i) {
    const zetdb::TParam& param = params_[i];
    TZORSQLParam& target = stmt_->SQLParams.AddCreated();
    target.Name = param.Name();
    ToZORVariant(param.Value(), target);
  }
  std::unique_ptr<TZORCursor> cursor;
  if (with_result) {
    cursor = stmt_->OpenQuery();
    if (cursor != nullptr) {
      TZORDatabase* database = Database();
      SetReadOnly(stmt_->ReadOnly || (database != nullptr && database->ReadOnly));
    }
  } else {
    stmt_->ExecuteQuery();
  }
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
  if (database != nullptr) database->SilentMode = true;
  try {
    auto cursor = Run(true);
    if (database != nullptr) database->SilentMode = silent;
    return cursor;
  } catch (...) {
    if (database != nullptr) database->SilentMode = silent;
    throw;
  }
}

void TZORQuery::CloseForDatabase() {
  Close();
  UnPrepare();
}

void TZORQuery::SetDatabaseUseFlag(TZORDatabaseUseFlag flag, bool value) {
  if (!value && IsDatabaseUseFlagSet(flag)) {
    bool others = false;
    for (int f = 0; f < 16; ++f)
      if (f != flag && IsDatabaseUseFlagSet(static_cast<TZORDatabaseUseFlag>(f))) others = true;
    if (!others) PrepareStep(false);
  }
  TZORDataSet::SetDatabaseUseFlag(flag, value);
}

}  // namespace zor
