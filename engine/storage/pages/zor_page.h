// TZORPage: one page buffer with the bookkeeping of the page cache, and
// TZORPageController, the base of typed views over one page.
//
// The page cache (zor_page_manager.h) creates, owns and frees pages; users
// get a page from the manager, read or change its buffer, mark it dirty and
// put it back. A page's buffer is PageSize bytes (more after
// EnlargePageBuffer) from the engine's memory manager, or a buffer of the
// store's own that the page does not free (OwnBuffer False, memory engine).
//
// Pages of a manager with a page header start with the 40-byte disk page
// header; this layer reads and writes only its State and PageType.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/file/zor_database_format.h"

namespace zor {

class TZORPageManager;
class TZORSortedPageList;

// The sizes of the pages of one page manager, which owns it; pages read it
// through a pointer, so that the sizes of every page access are inline.
struct TZORPageGeometry {
  uint16_t PageSize = 0;
  uint16_t PageHeaderSize = 0;
  uint16_t PageDataSize = 0;
};

struct TZORPageTableStateInfo {
  int32_t TableState = 0;
  bool IsTableStateValueAssigned = false;
};

class TZORPage {
 public:
  explicit TZORPage(TZORPageManager* page_manager);
  ~TZORPage();
  TZORPage(const TZORPage&) = delete;
  TZORPage& operator=(const TZORPage&) = delete;

  int32_t PageNo() const { return page_no_; }
  void SetPageNo(int32_t page_no) { page_no_ = page_no; }
  uint8_t* PageBuffer() const { return buffer_; }
  bool OwnBuffer() const { return own_buffer_; }
  bool IsDirty() const { return is_dirty_; }
  void SetIsDirty(bool dirty) { is_dirty_ = dirty; }
  int32_t UseCount() const { return use_count_; }
  void SetUseCount(int32_t count) { use_count_ = count; }
  TZORPageManager* PageManager() const { return page_manager_; }
  TZORSortedPageList* ParentList() const { return parent_list_; }
  void SetParentList(TZORSortedPageList* list) { parent_list_ = list; }
  int32_t SessionID() const { return session_id_; }
  void SetSessionID(int32_t id) { session_id_ = id; }
  bool Reloaded() const { return reloaded_; }
  void SetReloaded(bool reloaded) { reloaded_ = reloaded; }
  bool EncryptionEnabled() const { return encryption_enabled_; }
  void SetEncryptionEnabled(bool enabled) { encryption_enabled_ = enabled; }

  uint16_t PageSize() const { return geometry_->PageSize; }
  uint16_t PageHeaderSize() const { return geometry_->PageHeaderSize; }
  uint16_t PageDataSize() const { return geometry_->PageDataSize; }
  uint8_t* PageData() const { return buffer_ + PageHeaderSize(); }

  // Header fields (only for managers with a page header).
  uint16_t PageType() const { return ReadUInt16(buffer_ + page_header::kPageType); }
  void SetPageType(uint16_t page_type);
  int32_t State() const { return ReadInt32(buffer_ + page_header::kState); }
  void SetState(int32_t state);

  // PageSize zeroed bytes from the memory manager, header initialised.
  void AllocPageBuffer();
  void ClearPageBuffer();
  void FreeAndNilPageBuffer();
  // Hands the page a buffer it does not own (memory engine).
  void AssignForeignBuffer(uint8_t* buffer);
  // 20038 without a buffer, 20039 below PageSize.
  void EnlargePageBuffer(int32_t new_size);
  // Re-validates a cached page against its store (multi-user disk pages).
  void Synchronize();

  bool GetTableState(int32_t session_id, int32_t& table_state) const;
  void SetTableState(int32_t session_id, int32_t table_state);

  // Makes a page object that left the cache ready to hold another page (its
  // buffer stays; the next read fills it).
  void ResetForReuse();

 private:
  friend class TZORSortedPageList;
  // The page's neighbours in the least-recently-used order of the list it
  // is in (a page is in one list at a time); kept by that list.
  TZORPage* lru_older_ = nullptr;
  TZORPage* lru_newer_ = nullptr;

  TZORPageManager* page_manager_;
  const TZORPageGeometry* geometry_;  // the page manager's
  int32_t page_no_ = -1;
  uint8_t* buffer_ = nullptr;
  bool own_buffer_ = true;
  bool is_dirty_ = false;
  int32_t use_count_ = 0;
  TZORSortedPageList* parent_list_ = nullptr;
  int32_t session_id_ = -1;
  bool reloaded_ = false;
  bool encryption_enabled_ = true;
  std::vector<TZORPageTableStateInfo> table_states_;  // index: session id + 2
};

class TZORPageController {
 public:
  explicit TZORPageController(TZORPage* page) : page_(page) {}
  virtual ~TZORPageController() = default;

  TZORPage* Page() const { return page_; }
  int32_t PageNo() const { return page_->PageNo(); }
  uint8_t* PageBuffer() const { return page_->PageBuffer(); }
  bool OwnBuffer() const { return page_->OwnBuffer(); }
  bool IsDirty() const { return page_->IsDirty(); }
  void SetIsDirty(bool dirty) { page_->SetIsDirty(dirty); }
  int32_t UseCount() const { return page_->UseCount(); }
  uint16_t PageSize() const { return page_->PageSize(); }
  TZORPageManager* PageManager() const { return page_->PageManager(); }
  uint8_t* PageData() const { return page_->PageData(); }
  uint16_t PageDataSize() const { return page_->PageDataSize(); }
  void EnlargePageBuffer(int32_t new_size) { page_->EnlargePageBuffer(new_size); }

 protected:
  TZORPage* page_;
};

}  // namespace zor
