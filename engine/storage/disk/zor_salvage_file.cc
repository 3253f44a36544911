// Reading what a damaged database file still holds (see the header).
#include "engine/storage/disk/zor_salvage_file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "engine/core/base/zor_damage_errors.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"
#include "engine/core/base/zor_memory_stream.h"
#include "engine/core/managers/zor_constraint_manager.h"
#include "engine/core/managers/zor_field_manager.h"
#include "engine/core/managers/zor_index_manager.h"
#include "engine/core/metadata/zor_constraint_def.h"
#include "engine/core/metadata/zor_field_def.h"
#include "engine/core/metadata/zor_stream_fields.h"
#include "engine/core/services/zor_sql_services.h"
#include "engine/core/tables/zor_record_buffer.h"
#include "engine/core/tables/zor_session.h"
#include "engine/core/tables/zor_table_data.h"
#include "engine/storage/blobs/zor_blob_coding.h"
#include "engine/storage/blobs/zor_disk_blob_manager.h"
#include "engine/storage/btree/zor_btree_key.h"
#include "engine/storage/btree/zor_btree_page.h"
#include "engine/storage/btree/zor_btree_page_index.h"
#include "engine/storage/btree/zor_btree_page_index_seams.h"
#include "engine/storage/catalog/zor_system_directory.h"
#include "engine/storage/catalog/zor_table_list_file.h"
#include "engine/storage/catalog/zor_transacted_internal_file.h"
#include "engine/storage/file/zor_database_file.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/locks/zor_active_sessions_file.h"
#include "engine/storage/pages/zor_disk_page_manager.h"
#include "engine/storage/pages/zor_free_space_manager.h"
#include "engine/storage/pages/zor_page_holder.h"
#include "engine/storage/records/zor_small_record_page.h"

namespace zor {

namespace {

// The largest file of a table (definition, counters) read from a damaged
// file: far above what any table of this engine writes (as a table's
// opening trusts no larger one).
constexpr int32_t kMaxTableFileSize = 64 * 1024 * 1024;
// No index of this engine is nearly as deep.
constexpr int32_t kMaxIndexDepth = 64;

// The value `value` of a column of `type` in one form: what the table
// means by it, whatever form it was stored in (an SQL statement stores an
// integer default as a 64-bit one, a copy of the table as the column's own
// type). An expression stays its text.
void NormalizeValue(TZORVariant& value, TZORBaseFieldType type) {
  if (value.IsNull() || IsBlobBaseFieldType(type)) return;
  try {
    if (IsDefaultValueExpression(value)) return;
  } catch (const std::exception&) {
    // Not an expression that can be evaluated: a value like any other.
  }
  try {
    value.Cast(type);
  } catch (const std::exception&) {
    // Kept as it is: two forms that cannot be cast stay apart.
  }
}

// Everything a table's definition says of the table but its object ids
// and page numbers, which differ between two files of the same table: its
// columns with their types, sizes and defaults, its indexes, and its
// constraints, which name the table. Values (defaults, limits of checks)
// count in the form of their column's type. Two definitions of one form
// describe tables that only their catalog tells apart.
std::string DefinitionForm(const TZORFieldDefs& fields, const TZORIndexDefs& indexes,
                           const TZORConstraintDefs& constraints) {
  TZORFieldDefs f;
  f.Assign(fields);
  for (int32_t i = 0; i < f.Count(); ++i) {
    TZORFieldDef& def = *f.GetDef(i);
    def.ObjectID = -1;
    TZORVariant value;
    value.Assign(def.DefaultValue());
    NormalizeValue(value, def.BaseFieldType());
    def.SetDefaultValue(value);
  }
  TZORIndexDefs x;
  x.Assign(indexes);
  for (int32_t i = 0; i < x.Count(); ++i) {
    x.GetDef(i)->ObjectID = -1;
    x.GetDef(i)->RootPageNo = -1;
  }
  TZORConstraintDefs c;
  c.Assign(constraints);
  for (int32_t i = 0; i < c.Count(); ++i) {
    TZORConstraintDef* def = c.GetDef(i);
    def->ObjectID = -1;
    if (auto* column = dynamic_cast<TZORColumnConstraintDef*>(def)) {
      column->TableSchemaObjectID = column->TableObjectID = column->ColumnObjectID = -1;
      if (auto* check = dynamic_cast<TZORConstraintDefCheck*>(def)) {
        if (const TZORFieldDef* field = f.GetFieldDefByName(check->ColumnName)) {
          NormalizeValue(check->MinValue, field->BaseFieldType());
          NormalizeValue(check->MaxValue, field->BaseFieldType());
        }
      }
    } else if (auto* unique = dynamic_cast<TZORConstraintDefUnique*>(def)) {
      unique->TableSchemaObjectID = unique->TableObjectID = unique->IndexObjectID = -1;
      for (TZORConstraintColumn& col : unique->Columns) col.ColumnObjectID = -1;
    }
  }
  TZORMemoryStream stream;
  f.SaveToStream(stream);
  x.SaveToStream(stream);
  c.SaveToStream(stream);
  return std::string(static_cast<const char*>(stream.Buffer()), static_cast<size_t>(stream.GetSize()));
}

std::string DefinitionFormOf(TZORTableData& table) {
  TZORIndexDefs no_indexes;
  TZORConstraintDefs no_constraints;
  return DefinitionForm(table.FieldManager()->FieldDefs,
                        table.IndexManager() ? table.IndexManager()->IndexDefs : no_indexes,
                        table.ConstraintManager() ? table.ConstraintManager()->ConstraintDefs : no_constraints);
}

bool IsSoundPage(const TZORPage& page) { return page.State() <= kStateWrapLimit; }

// The stream of the internal file of `page_type` starting at `page_no`,
// written into `stream` from its start; false when it cannot be read or is
// larger than any the engine writes.
bool ReadInternalFile(TZORDiskPageManager& pages, int32_t page_no, uint16_t page_type, TZORMemoryStream& stream) {
  try {
    TZORInternalDBTransactedAccessFile file(&pages, page_type);
    file.OpenFile(page_no);
    const int32_t length = file.GetSize(kEngineSessionID);
    if (length <= 0 || length > kMaxTableFileSize) return false;
    stream.SetSize(length);
    file.ReadFile(kEngineSessionID, stream.Buffer(), length, false);
    stream.Seek(0, TSeekOrigin::soBeginning);
    return true;
  } catch (const EZORException&) {
    return false;
  }
}

}  // namespace

// Whose data pages a definition's structures lead to.
struct TZORSalvageFile::TOwner {
  enum TKind {
    kUnknown,  // its structures cannot be read far enough to tell
    kNoPages,  // its record-page index reads and lists no page
    kPages,    // the data pages of TableID
  };
  TKind Kind = kUnknown;
  int32_t TableID = -1;
};

struct TZORSalvageFile::TDefinition {
  TZORFieldDefs Fields;
  TZORIndexDefs Indexes;
  TZORConstraintDefs Constraints;
  int32_t RecordPagesRoot = -1;
  TOwner Owner;
};

struct TZORSalvageFile::TSurvey {
  // Every definition that reads, with the owner its record-page index
  // leads to.
  std::vector<std::unique_ptr<TDefinition>> Definitions;
  // The sound data pages of each table id, in page order.
  std::map<int32_t, std::vector<int32_t>> DataPages;
  // How many most-updated files read, by their number of columns.
  std::map<int32_t, int32_t> MostUpdatedByColumns;
};

namespace {

// The table id that pages of one table carry, from the first of them that
// can be read: the id of the first ones read, once kAgreeing of them agree
// (or the pages end); none when they disagree (a page of another table
// copied among them) or none could be read.
class TableIdVote {
 public:
  // False once the vote is decided.
  bool Add(int32_t table_id) {
    if (votes_ > 0 && table_id != table_id_) conflict_ = true;
    table_id_ = table_id;
    ++votes_;
    return !conflict_ && votes_ < kAgreeing;
  }
  std::optional<int32_t> Result() const {
    if (conflict_ || votes_ == 0) return std::nullopt;
    return table_id_;
  }

 private:
  static constexpr int kAgreeing = 3;
  int32_t table_id_ = -1;
  int votes_ = 0;
  bool conflict_ = false;
};

}  // namespace

TZORSalvageFile::TZORSalvageFile(const std::string& file_name, const TZORPassword& password)
    : pages_(std::make_unique<TZORDiskPageManager>()) {
  bool read_only = true, repair_needed = false, multi_user = false;
  pages_->OpenDatabase(file_name, password, read_only, repair_needed, false, multi_user);
  header_page_count_ = std::max(pages_->DBHeader().TotalPageCount, 0);
  const int64_t size = pages_->DatabaseFile().GetSize();
  page_count_ = static_cast<int32_t>(
      std::clamp<int64_t>((size - pages_->OffsetToFirstPage()) / pages_->PageSize(), 0, header_page_count_));
}

TZORSalvageFile::~TZORSalvageFile() = default;

bool TZORSalvageFile::CatalogReads() {
  try {
    TZORSystemDirectory directory(pages_.get());
    directory.LoadDirectory();
    TZORActiveSessionsFile sessions(pages_.get());
    sessions.OpenFile(directory.GetFileFirstPageNo(dbftActiveSessionsList));
    TZORTableListFile catalog(pages_.get());
    catalog.OpenFile(directory.GetFileFirstPageNo(dbftTablesList));
    catalog.Load();
    return true;
  } catch (const EZORException&) {
    return false;
  }
}

TZORSalvageFound TZORSalvageFile::FindTable(std::string_view table_name, TZORTableData& like) {
  like_ = &like;
  table_id_ = -1;
  indexes_.Clear();
  definition_read_ = false;
  record_count_.reset();
  records_not_told_apart_ = 0;
  like_form_.reset();
  repeated_.clear();
  record_size_ = like.FieldManager()->FieldDefs.GetDiskRecordBufferSize();
  slots_ = TZORSmallRecordPage::MaxRecordsOnPage(pages_->PageDataSize(), record_size_);
  if (slots_ <= 0) return TZORSalvageFound::kNoTable;
  try {
    TZORSystemDirectory directory(pages_.get());
    directory.LoadDirectory();
    TZORTableListFile catalog(pages_.get());
    catalog.OpenFile(directory.GetFileFirstPageNo(dbftTablesList));
    catalog.Load();
    int32_t table_id = -1, metadata = 0, most_updated = 0, locks = 0;
    catalog.OpenTable(std::string(table_name), table_id, metadata, most_updated, locks);
    table_id_ = table_id;
    // The catalog names the table's id, and with it its data pages. Its
    // definition may be lost, or another table's (a page copied over it):
    // its indexes are the table's only when it is the table's.
    const std::unique_ptr<TDefinition> found = ReadDefinition(metadata);
    if (found && SameDefinition(*found, like)) {
      indexes_.Assign(found->Indexes);
      definition_read_ = true;
    }
    record_count_ = ReadRecordCount(most_updated);
    return TZORSalvageFound::kTable;
  } catch (const EZORException& e) {
    // A table the catalog does not name is no table of the file.
    if (!IsDamageError(e.NativeError())) return TZORSalvageFound::kNoTable;
  }
  return FindByDefinition();
}

const TZORSalvageFile::TSurvey& TZORSalvageFile::Survey() {
  if (survey_) return *survey_;
  auto survey = std::make_unique<TSurvey>();
  for (int32_t page_no = 1; page_no < page_count_; ++page_no) {
    if (pages_->FreeSpaceManager()->IsSystemPage(page_no)) continue;
    uint16_t type = 0;
    try {
      TZORPageHolder page(pages_.get(), pages_->GetPage(kEngineSessionID, page_no, kAnyPageType, false));
      if (!IsSoundPage(*page.get())) continue;
      type = page->PageType();
      if (type == ptTableRecord) survey->DataPages[ReadInt32(page->PageBuffer() + page_header::kObjectID)].push_back(page_no);
    } catch (const EZORException&) {
      continue;  // a page that cannot be read holds nothing to go by
    }
    if (type == ptTableMetaData) {
      // Any page of a definition's chain may be tried: only its first page
      // starts with a head that reads.
      if (std::unique_ptr<TDefinition> definition = ReadDefinition(page_no)) {
        definition->Owner = OwnerByRecordPages(definition->RecordPagesRoot);
        survey->Definitions.push_back(std::move(definition));
      }
    } else if (type == ptTableMostUpdated) {
      TZORMemoryStream stream;
      if (ReadInternalFile(*pages_, page_no, ptTableMostUpdated, stream) && stream.GetSize() >= 4)
        ++survey->MostUpdatedByColumns[ReadInt32(static_cast<const uint8_t*>(stream.Buffer()))];
    }
  }
  survey_ = std::move(survey);
  return *survey_;
}

TZORSalvageFound TZORSalvageFile::FindByDefinition() {
  const TSurvey& survey = Survey();
  const int32_t columns = like_->FieldManager()->FieldDefs.Count();
  // One table may have left more than one copy of its definition (a page
  // copied over another): they share its record-page index. Definitions
  // with other indexes are other tables'.
  std::set<int32_t> tables, tables_of_columns;
  // The alike definitions' tables: by the data pages they own, or by
  // their record-page index where that leads to none.
  std::set<int32_t> alike_ids, alike_without_pages, alike_unknown;
  std::vector<const TDefinition*> alike;
  // Tables (by their record-page index) whose data pages are unknown.
  std::set<int32_t> unknown;
  std::set<int32_t> claimed;
  for (const auto& definition : survey.Definitions) {
    tables.insert(definition->RecordPagesRoot);
    if (definition->Fields.Count() == columns) tables_of_columns.insert(definition->RecordPagesRoot);
    TOwner owner = definition->Owner;
    const bool like = SameDefinition(*definition, *like_);
    // Where its record pages cannot be told, a table of the asked form may
    // still be found through the records its indexes name.
    if (like && owner.Kind == TOwner::kUnknown) owner = OwnerByIndexes(*definition);
    if (owner.Kind == TOwner::kPages) claimed.insert(owner.TableID);
    if (owner.Kind == TOwner::kUnknown) unknown.insert(definition->RecordPagesRoot);
    if (!like) continue;
    alike.push_back(definition.get());
    if (owner.Kind == TOwner::kPages)
      alike_ids.insert(owner.TableID);
    else if (owner.Kind == TOwner::kNoPages)
      alike_without_pages.insert(definition->RecordPagesRoot);
    else
      alike_unknown.insert(definition->RecordPagesRoot);
  }
  if (alike.empty()) return TZORSalvageFound::kNoTable;
  std::set<int32_t> unclaimed;
  for (const auto& [table_id, pages] : survey.DataPages)
    if (claimed.count(table_id) == 0) unclaimed.insert(table_id);
  // Tables whose definition is lost: those whose most-updated file reads
  // beyond the definitions that do, and those whose data pages no
  // definition and no table of unknown pages can account for.
  int32_t most_updated = 0, most_updated_of_columns = 0;
  for (const auto& [count, files] : survey.MostUpdatedByColumns) {
    most_updated += files;
    if (count == columns) most_updated_of_columns += files;
  }
  const int64_t lost = std::max<int64_t>(0, int64_t{most_updated} - static_cast<int64_t>(tables.size()));
  const bool lost_of_columns = most_updated_of_columns > static_cast<int32_t>(tables_of_columns.size());
  const bool lost_unaccounted = static_cast<int64_t>(unclaimed.size()) > static_cast<int64_t>(unknown.size()) + lost;
  const size_t alike_tables = alike_ids.size() + alike_without_pages.size() + alike_unknown.size();
  if (alike_tables > 1 || lost_of_columns || lost_unaccounted) {
    // Another table may have the definition: its pages and the table's
    // cannot be told apart.
    std::set<int32_t> maybe = alike_ids;
    if (!alike_unknown.empty() || lost_of_columns || lost_unaccounted) maybe.insert(unclaimed.begin(), unclaimed.end());
    records_not_told_apart_ = RecordsOnPagesOf(maybe);
    return TZORSalvageFound::kNotToldApart;
  }
  if (!alike_unknown.empty()) {
    // The table's own structures do not lead to its data pages: they are
    // the pages no definition claims, where those are of one table and no
    // other table may own them.
    if (unclaimed.size() != 1 || unknown.size() != 1 || lost > 0) {
      records_not_told_apart_ = RecordsOnPagesOf(unclaimed);
      return TZORSalvageFound::kNotToldApart;
    }
    table_id_ = *unclaimed.begin();
  } else if (!alike_ids.empty()) {
    table_id_ = *alike_ids.begin();
  }
  indexes_.Assign(alike.front()->Indexes);
  definition_read_ = true;
  return TZORSalvageFound::kTable;
}

bool TZORSalvageFile::SameDefinition(const TDefinition& definition, TZORTableData& like) {
  if (!like_form_) like_form_ = DefinitionFormOf(like);
  try {
    return DefinitionForm(definition.Fields, definition.Indexes, definition.Constraints) == *like_form_;
  } catch (const EZORException&) {
    return false;  // a definition that cannot even be copied (two columns of one name) is none
  }
}

std::unique_ptr<TZORSalvageFile::TDefinition> TZORSalvageFile::ReadDefinition(int32_t page_no) {
  TZORMemoryStream stream;
  if (!ReadInternalFile(*pages_, page_no, ptTableMetaData, stream)) return nullptr;
  try {
    auto definition = std::make_unique<TDefinition>();
    definition->Fields.LoadFromStream(stream);
    definition->Indexes.LoadFromStream(stream);
    definition->Constraints.LoadFromStream(stream);
    definition->RecordPagesRoot = ReadStreamInt32(stream, err::kDiskTableDataInvalidHeader);
    return definition;
  } catch (const EZORException&) {
    return nullptr;  // not the start of a definition that reads
  }
}

std::optional<int64_t> TZORSalvageFile::ReadRecordCount(int32_t page_no) {
  TZORMemoryStream stream;
  if (!ReadInternalFile(*pages_, page_no, ptTableMostUpdated, stream)) return std::nullopt;
  // A count of auto-increment values, one value per column, the table's
  // change counter and its record count.
  const auto* bytes = static_cast<const uint8_t*>(stream.Buffer());
  const int64_t length = stream.GetSize();
  const int32_t columns = length >= 12 ? ReadInt32(bytes) : -1;
  if (columns < 0 || int64_t{12} + int64_t{8} * columns != length) return std::nullopt;
  return int64_t{ReadUInt32(bytes + 8 + 8 * static_cast<size_t>(columns))};
}

std::optional<int32_t> TZORSalvageFile::DataPageTableID(int32_t page_no) {
  if (page_no <= 0 || page_no >= page_count_) return std::nullopt;
  try {
    TZORPageHolder page(pages_.get(), pages_->GetPage(kEngineSessionID, page_no, kAnyPageType, false));
    if (page->PageType() == ptTableRecord && IsSoundPage(*page.get()))
      return ReadInt32(page->PageBuffer() + page_header::kObjectID);
  } catch (const EZORException&) {
    // A page that cannot be read names no table.
  }
  return std::nullopt;
}

TZORSalvageFile::TOwner TZORSalvageFile::OwnerByRecordPages(int32_t root) {
  TZORBTreeRecordPageIndex record_pages(pages_.get());
  record_pages.SetMaxRecordsOnPage(slots_ > 0 ? slots_ : 1);
  record_pages.OpenIndex(root);
  TableIdVote vote;
  try {
    int32_t data_page = -1;
    if (!record_pages.GetFirstRecordPage(kEngineSessionID, data_page)) return {TOwner::kNoPages, -1};
    for (int32_t steps = 0; steps < page_count_; ++steps) {
      if (const std::optional<int32_t> id = DataPageTableID(data_page); id && !vote.Add(*id)) break;
      if (!record_pages.GetNextRecordPage(kEngineSessionID, data_page, data_page)) break;
    }
  } catch (const EZORException&) {
    // The list ends where it cannot be read.
  }
  if (const std::optional<int32_t> id = vote.Result()) return {TOwner::kPages, *id};
  return {};
}

TZORSalvageFile::TOwner TZORSalvageFile::OwnerByIndexes(const TDefinition& definition) {
  for (int32_t i = 0; i < definition.Indexes.Count(); ++i) {
    const TZORIndexDef& index = *definition.Indexes.GetDef(i);
    TableIdVote vote;
    std::set<int32_t> asked;
    WalkIndex(index, [&](const uint8_t*, const uint8_t* reference) {
      const int32_t page_no = LoadPageItemID(reference).PageNo;
      if (!asked.insert(page_no).second) return true;
      const std::optional<int32_t> id = DataPageTableID(page_no);
      return !id || vote.Add(*id);
    });
    if (const std::optional<int32_t> id = vote.Result()) return {TOwner::kPages, *id};
  }
  return {};
}

bool TZORSalvageFile::WalkIndex(const TZORIndexDef& index,
                                const std::function<bool(const uint8_t* key, const uint8_t* reference)>& visit) {
  if (like_ == nullptr || index.RootPageNo < 0) return false;
  try {
    TZORRecordKeyRef key;
    key.Assign(index, like_);
    key.SetReferenceSize(static_cast<uint16_t>(kPageItemIDSize));
    // Down the first entries to the first leaf, then along the leaves:
    // each must name the one before it, so no leaf is passed by.
    int32_t page_no = index.RootPageNo;
    {
      TZORBTreePagePtr page = TZORBTreePage::GetIndexPage(pages_.get(), &key, kEngineSessionID, page_no);
      if (!page->IsRoot()) return false;
      for (int32_t depth = 0; !page->IsLeaf(); ++depth) {
        if (depth > kMaxIndexDepth || page->EntryCount() == 0) return false;
        page_no = page->ChildPageNo(0);
        page = TZORBTreePage::GetIndexPage(pages_.get(), &key, kEngineSessionID, page_no);
      }
    }
    for (int32_t previous = -1, steps = 0; page_no != -1; ++steps) {
      if (steps > page_count_) return false;
      TZORBTreePagePtr leaf = TZORBTreePage::GetIndexPage(pages_.get(), &key, kEngineSessionID, page_no);
      if (!leaf->IsLeaf() || leaf->LeftPageNo() != previous) return false;
      for (int32_t i = 0; i < leaf->EntryCount(); ++i)
        if (!visit(leaf->GetPKey(i), leaf->GetPReference(i))) return false;
      previous = page_no;
      page_no = leaf->RightPageNo();
    }
    return true;
  } catch (const EZORException&) {
    return false;
  }
}

std::optional<std::set<std::pair<int32_t, uint16_t>>> TZORSalvageFile::PlacedRecords() {
  if (!definition_read_) return std::nullopt;
  for (int32_t i = 0; i < indexes_.Count(); ++i) {
    std::set<std::pair<int32_t, uint16_t>> placed;
    const bool whole = WalkIndex(*indexes_.GetDef(i), [&](const uint8_t*, const uint8_t* reference) {
      const TZORPageItemID id = LoadPageItemID(reference);
      placed.emplace(id.PageNo, id.PageItemNo);
      return true;
    });
    if (whole) return placed;
  }
  return std::nullopt;
}

int64_t TZORSalvageFile::RecordsOnPagesOf(const std::set<int32_t>& table_ids) {
  int64_t records = 0;
  const TSurvey& survey = Survey();
  for (const int32_t table_id : table_ids) {
    const auto found = survey.DataPages.find(table_id);
    if (found == survey.DataPages.end()) continue;
    for (const int32_t page_no : found->second) {
      try {
        TZORPageHolder page(pages_.get(), pages_->GetPage(kEngineSessionID, page_no, kAnyPageType, false));
        records += TZORSmallRecordPage(page.get(), record_size_, slots_).RecordCount();
      } catch (const EZORException&) {
        // Read once by the survey; a page that fails now holds nothing.
      }
    }
  }
  return records;
}

void TZORSalvageFile::VisitRecords(
    const std::function<void(const TZORPageItemID& id, const uint8_t* disk_record)>& visit) {
  repeated_.clear();
  if (table_id_ == -1) return;
  const int32_t data_size = pages_->PageDataSize();
  // The table's data pages that hold records, and the first page of the
  // same data area as each (itself where it repeats none).
  std::vector<int32_t> data_pages;
  std::unordered_multimap<size_t, int32_t> by_area;
  for (int32_t page_no = 1; page_no < page_count_; ++page_no) {
    if (pages_->FreeSpaceManager()->IsSystemPage(page_no)) continue;
    try {
      TZORPageHolder page(pages_.get(), pages_->GetPage(kEngineSessionID, page_no, kAnyPageType, false));
      TZORPage& held = *page.get();
      if (held.PageType() != ptTableRecord || !IsSoundPage(held) ||
          ReadInt32(held.PageBuffer() + page_header::kObjectID) != table_id_ ||
          TZORSmallRecordPage(&held, record_size_, slots_).RecordCount() == 0) {
        continue;
      }
      const std::string_view area(reinterpret_cast<const char*>(held.PageData()), static_cast<size_t>(data_size));
      const size_t hash = std::hash<std::string_view>{}(area);
      const auto range = by_area.equal_range(hash);
      for (auto it = range.first; it != range.second; ++it) {
        TZORPageHolder earlier(pages_.get(), pages_->GetPage(kEngineSessionID, it->second, kAnyPageType, false));
        if (std::memcmp(earlier->PageData(), held.PageData(), static_cast<size_t>(data_size)) != 0) continue;
        repeated_.push_back({page_no, it->second, false});
        break;
      }
      data_pages.push_back(page_no);
      by_area.emplace(hash, page_no);
    } catch (const EZORException&) {
      // A page that cannot be read holds nothing to go by.
    }
  }
  // Of two pages alike, one is a copy only where the table's index places
  // the other's records and not its own.
  std::set<int32_t> left_out;
  if (!repeated_.empty()) {
    if (const auto placed = PlacedRecords()) {
      const auto first_placed = [&](int32_t page_no) {
        TZORPageHolder page(pages_.get(), pages_->GetPage(kEngineSessionID, page_no, kAnyPageType, false));
        const TZORSmallRecordPage view(page.get(), record_size_, slots_);
        TZORPageItemID first;
        view.GetFirstRecordID(first);
        return placed->count({first.PageNo, first.PageItemNo}) > 0;
      };
      for (TZORRepeatedPage& repeat : repeated_) {
        try {
          const bool here = first_placed(repeat.Page), there = first_placed(repeat.Repeats);
          if (here == there) continue;
          if (here) std::swap(repeat.Page, repeat.Repeats);
          repeat.LeftOut = true;
          left_out.insert(repeat.Page);
        } catch (const EZORException&) {
          // Read before; a page that fails now leaves the pair undecided.
        }
      }
    }
  }
  for (const int32_t page_no : data_pages) {
    if (left_out.count(page_no) != 0) continue;
    std::optional<TZORPageHolder> page;
    try {
      page.emplace(pages_.get(), pages_->GetPage(kEngineSessionID, page_no, kAnyPageType, false));
    } catch (const EZORException&) {
      continue;
    }
    const TZORSmallRecordPage view(page->get(), record_size_, slots_);
    TZORPageItemID id;
    view.GetFirstRecordID(id);
    do {
      if (const uint8_t* record = view.RecordData(id)) visit(id, record);
    } while (view.GetNextRecordID(id));
  }
}

bool TZORSalvageFile::VisitIndexColumn(std::string_view index_name, int32_t field_no,
                                       const std::function<void(const uint8_t* part)>& visit) {
  if (!definition_read_ || like_ == nullptr) return false;
  const TZORIndexDef* index = indexes_.GetIndexDefByName(index_name);
  if (index == nullptr) return false;
  int32_t offset = -1;
  try {
    TZORRecordKeyRef key;
    key.Assign(*index, like_);
    for (const TZORKeyPart& p : key.Parts)
      if (p.FieldNo == field_no) offset = p.OffsetInShortKeyBuffer;
  } catch (const EZORException&) {
    return false;
  }
  if (offset < 0) return false;
  return WalkIndex(*index, [&](const uint8_t* key, const uint8_t*) {
    visit(key + offset);
    return true;
  });
}

std::optional<std::string> TZORSalvageFile::ReadBlobValue(const uint8_t* disk_record, int32_t field_no) {
  if (like_ == nullptr) throw EZORException(err::kDiskBlobManagerBlobUnreadable);
  const TZORBaseFieldManager& manager = *like_->FieldManager();
  const TZORFieldDef& def = *manager.FieldDefs.GetDef(field_no);
  TZORBuffer memory = AllocBuffer(manager.FieldDefs.GetMemoryRecordBufferSize());
  std::memset(memory.get(), 0, static_cast<size_t>(manager.FieldDefs.GetMemoryRecordBufferSize()));
  manager.DiskRecordBufferToMemRecordBuffer(disk_record, memory.get());
  if (IsNullField(memory.get(), field_no)) return std::nullopt;
  if (!blobs_) {
    blobs_ = std::make_unique<TZORDiskBlobManager>(pages_.get(), like_->FieldManager(), nullptr,
                                                   std::make_unique<TZORBTreeBlobPageIndexSeam>(pages_.get()));
  }
  std::string value;
  try {
    TZORPartialTemporaryBLOBDescriptor descriptor;
    void* data = nullptr;
    blobs_->GetDirectBlobInfoFromRecordBuffer(kEngineSessionID, memory.get(), field_no, descriptor, data);
    SetBLOBCoding(descriptor, BLOBCodingOf(def));
    // Decoded: the stored form without compression is the value's bytes.
    const TZORCodedBLOB plain = RecodeBLOB(data, descriptor, TZORBLOBCoding{acaNone, 0, def.BLOBBlockSize});
    if (plain.Size > 0) value.assign(reinterpret_cast<const char*>(plain.Data.get()), static_cast<size_t>(plain.Size));
  } catch (...) {
    blobs_->ClearBlobInRecordBuffer(memory.get(), field_no, true);
    throw;
  }
  blobs_->ClearBlobInRecordBuffer(memory.get(), field_no, true);
  return value;
}

const std::vector<int32_t>& TZORSalvageFile::UnreadablePages() {
  if (unreadable_) return *unreadable_;
  std::vector<int32_t> pages;
  TZORDatabaseFreeSpaceManager& maps = *pages_->FreeSpaceManager();
  const TZORFreeSpaceGeometry& geometry = maps.Geometry();
  // Past the file's end only a map within the file can say which pages
  // were used: the pages no such map covers are not walked at all (a
  // header may count 2^31 pages of a file of thirty).
  int32_t covered = std::min(page_count_, header_page_count_);
  for (int32_t group = covered / geometry.PFSPagesAddressed();; ++group) {
    const int64_t first = int64_t{group} * geometry.PFSPagesAddressed();
    if (first >= header_page_count_ || geometry.PFSPageOfGroup(group) >= page_count_) break;
    covered = static_cast<int32_t>(std::min<int64_t>(header_page_count_, first + geometry.PFSPagesAddressed()));
  }
  pages_ever_held_ = page_count_;
  for (int32_t page_no = 1; page_no < covered; ++page_no) {
    // The maps' own pages hold no records; past the file's end they are
    // missing like the others (and named with them, in one run).
    if (maps.IsSystemPage(page_no) && page_no < page_count_) continue;
    bool used = true;  // unless the maps say otherwise
    try {
      used = maps.GetPageUsageFromPFS(page_no);
    } catch (const EZORException&) {
    }
    if (!used) continue;
    bool readable = false;
    if (page_no < page_count_) {
      try {
        // The pages of the lock files are stored plain, also in an
        // enciphered file, and hold no records: their header (never
        // enciphered) tells them.
        uint8_t header[page_header::kRecordItemNo + 2];
        pages_->ReadPageRegion(header, page_no, 0, sizeof header);
        const uint16_t type = ReadUInt16(header + page_header::kPageType);
        if (std::memcmp(header + page_header::kSignature, kPageSignature, 4) == 0 &&
            (type == ptActiveSessionList || type == ptTableLocks)) {
          readable = true;
        } else {
          TZORPageHolder page(pages_.get(), pages_->GetPage(kEngineSessionID, page_no, kAnyPageType, false));
          readable = page->PageType() != 0 && page->PageType() <= ptTableIndex;
        }
      } catch (const EZORException&) {
      }
    } else {
      pages_ever_held_ = page_no + 1;
    }
    if (!readable) pages.push_back(page_no);
  }
  unreadable_ = std::move(pages);
  return *unreadable_;
}

int32_t TZORSalvageFile::PagesEverHeld() {
  UnreadablePages();
  return pages_ever_held_;
}

}  // namespace zor
