// Reading what a damaged database file still holds (see the header).
#include "engine/storage/disk/zor_salvage_file.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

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

// Everything a table's definition says of the table but its object ids
// and page numbers, which differ between two files of the same table: its
// columns with their types, sizes and defaults, its indexes, and its
// constraints, which name the table. Two definitions of one form describe
// tables that only their catalog tells apart.
std::string DefinitionForm(const TZORFieldDefs& fields, const TZORIndexDefs& indexes,
                           const TZORConstraintDefs& constraints) {
  TZORFieldDefs f;
  f.Assign(fields);
  for (int32_t i = 0; i < f.Count(); ++i) f.GetDef(i)->ObjectID = -1;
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

struct TZORSalvageFile::TDefinition {
  TZORFieldDefs Fields;
  TZORIndexDefs Indexes;
  TZORConstraintDefs Constraints;
  int32_t RecordPagesRoot = -1;
  int32_t TableID = -1;
};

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

TZORSalvageFound TZORSalvageFile::FindTable(std::string_view table_name, TZORTableData& like) {
  like_ = &like;
  table_id_ = -1;
  indexes_.Clear();
  definition_read_ = false;
  record_count_.reset();
  like_form_.reset();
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
  std::vector<std::unique_ptr<TDefinition>> found = DefinitionsLike(like);
  if (found.empty()) return TZORSalvageFound::kNoTable;
  // One table may have left more than one copy of its definition (a page
  // copied over another): they lead to its data pages alike. Definitions
  // that lead to different data pages, or to none, may be other tables'.
  std::set<int32_t> tables;
  std::set<int32_t> without_data;
  for (const auto& definition : found) {
    if (definition->TableID != -1)
      tables.insert(definition->TableID);
    else
      without_data.insert(definition->RecordPagesRoot);
  }
  if (tables.size() + without_data.size() > 1) return TZORSalvageFound::kNotToldApart;
  table_id_ = found.front()->TableID;
  indexes_.Assign(found.front()->Indexes);
  definition_read_ = true;
  return TZORSalvageFound::kTable;
}

std::vector<std::unique_ptr<TZORSalvageFile::TDefinition>> TZORSalvageFile::DefinitionsLike(TZORTableData& like) {
  std::vector<std::unique_ptr<TDefinition>> found;
  for (int32_t page_no = 1; page_no < page_count_; ++page_no) {
    if (pages_->FreeSpaceManager()->IsSystemPage(page_no)) continue;
    try {
      TZORPageHolder page(pages_.get(), pages_->GetPage(kEngineSessionID, page_no, kAnyPageType, false));
      if (page->PageType() != ptTableMetaData || !IsSoundPage(*page.get())) continue;
    } catch (const EZORException&) {
      continue;
    }
    // Any page of a definition's chain may be tried: only its first page
    // starts with a head that reads.
    std::unique_ptr<TDefinition> definition = ReadDefinition(page_no);
    if (!definition || !SameDefinition(*definition, like)) continue;
    definition->TableID = TableIdOfRecordPages(definition->RecordPagesRoot);
    found.push_back(std::move(definition));
  }
  return found;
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

int32_t TZORSalvageFile::TableIdOfRecordPages(int32_t root) {
  TZORBTreeRecordPageIndex record_pages(pages_.get());
  record_pages.SetMaxRecordsOnPage(slots_);
  record_pages.OpenIndex(root);
  try {
    int32_t data_page = -1;
    for (bool listed = record_pages.GetFirstRecordPage(kEngineSessionID, data_page); listed;
         listed = record_pages.GetNextRecordPage(kEngineSessionID, data_page, data_page)) {
      try {
        TZORPageHolder page(pages_.get(), pages_->GetPage(kEngineSessionID, data_page, kAnyPageType, false));
        if (page->PageType() == ptTableRecord && IsSoundPage(*page.get()))
          return ReadInt32(page->PageBuffer() + page_header::kObjectID);
      } catch (const EZORException&) {
        // A listed page that cannot be read: the next one may.
      }
    }
  } catch (const EZORException&) {
    // The list ends where it cannot be read.
  }
  return -1;
}

void TZORSalvageFile::VisitRecords(
    const std::function<void(const TZORPageItemID& id, const uint8_t* disk_record)>& visit) {
  if (table_id_ == -1) return;
  // The data areas visited so far, to visit a page copied over another
  // (both hold the same records) once.
  std::set<std::string> visited;
  for (int32_t page_no = 1; page_no < page_count_; ++page_no) {
    if (pages_->FreeSpaceManager()->IsSystemPage(page_no)) continue;
    std::optional<TZORPageHolder> page;
    try {
      page.emplace(pages_.get(), pages_->GetPage(kEngineSessionID, page_no, kAnyPageType, false));
    } catch (const EZORException&) {
      continue;  // a page that cannot be read holds nothing to go by
    }
    TZORPage& held = *page->get();
    if (held.PageType() != ptTableRecord || !IsSoundPage(held) ||
        ReadInt32(held.PageBuffer() + page_header::kObjectID) != table_id_) {
      continue;
    }
    const TZORSmallRecordPage view(&held, record_size_, slots_);
    if (view.RecordCount() == 0) continue;
    if (!visited.emplace(reinterpret_cast<const char*>(held.PageData()), size_t(pages_->PageDataSize())).second)
      continue;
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
  if (index == nullptr || index->RootPageNo < 0) return false;
  try {
    TZORRecordKeyRef key;
    key.Assign(*index, like_);
    key.SetReferenceSize(static_cast<uint16_t>(kPageItemIDSize));
    const TZORKeyPart* part = nullptr;
    for (const TZORKeyPart& p : key.Parts)
      if (p.FieldNo == field_no) part = &p;
    if (part == nullptr) return false;
    // Down the first entries to the first leaf, then along the leaves:
    // each must name the one before it, so no leaf is passed by.
    int32_t page_no = index->RootPageNo;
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
      if (steps > header_page_count_) return false;
      TZORBTreePagePtr leaf = TZORBTreePage::GetIndexPage(pages_.get(), &key, kEngineSessionID, page_no);
      if (!leaf->IsLeaf() || leaf->LeftPageNo() != previous) return false;
      for (int32_t i = 0; i < leaf->EntryCount(); ++i) visit(leaf->GetPKey(i) + part->OffsetInShortKeyBuffer);
      previous = page_no;
      page_no = leaf->RightPageNo();
    }
    return true;
  } catch (const EZORException&) {
    return false;
  }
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
  for (int32_t page_no = 1; page_no < header_page_count_; ++page_no) {
    // The maps' own pages hold no records; past the file's end they are
    // missing like the others (and named with them, in one run).
    if (maps.IsSystemPage(page_no) && page_no < page_count_) continue;
    bool used = true;  // unless the maps say otherwise
    // A map beyond the file's end cannot say: not read at all, as a header
    // counting far more pages than the file holds would have every page
    // past the end try (and retry) a read of its missing map.
    if (maps.Geometry().PFSPageFor(page_no) < page_count_) {
      try {
        used = maps.GetPageUsageFromPFS(page_no);
      } catch (const EZORException&) {
      }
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
    }
    if (!readable) pages.push_back(page_no);
  }
  unreadable_ = std::move(pages);
  return *unreadable_;
}

}  // namespace zor
