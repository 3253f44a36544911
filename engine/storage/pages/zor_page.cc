// Page buffers come from the engine's memory manager so that a write past a
// page's end is caught when the buffer is released.
#include "engine/storage/pages/zor_page.h"

#include <cstring>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/base/zor_except.h"
#include "engine/core/base/zor_memory.h"
#include "engine/storage/file/zor_database_format.h"
#include "engine/storage/pages/zor_page_manager.h"

namespace zor {

TZORPage::TZORPage(TZORPageManager* page_manager)
    : page_manager_(page_manager), geometry_(&page_manager->Geometry()) {}

TZORPage::~TZORPage() {
  try {
    FreeAndNilPageBuffer();
  } catch (...) {
    // A damaged guard is reported by the memory manager; a destructor
    // cannot pass it on.
  }
}


// Writes straight into the buffer, as SetState does, and leaves the dirty flag alone, so the
// caller sets that itself.
void TZORPage::SetPageType(uint16_t page_type) { WriteUInt16(buffer_ + page_header::kPageType, page_type); }
void TZORPage::SetState(int32_t state) { WriteInt32(buffer_ + page_header::kState, state); }

void TZORPage::AllocPageBuffer() {
  // Freeing first means that a failed allocation leaves the page with no buffer rather than a
  // stale pointer.
  FreeAndNilPageBuffer();
  buffer_ = static_cast<uint8_t*>(MemoryManager().AllocMem(PageSize()));
  own_buffer_ = true;
  if (PageHeaderSize() >= kDiskPageHeaderSize) InitDiskPageHeader(buffer_);
}

// Zeroes the page header too and, unlike AllocPageBuffer, does not initialise it again; bytes
// beyond PageSize in an enlarged buffer stay as they are.
void TZORPage::ClearPageBuffer() {
  if (buffer_ != nullptr) std::memset(buffer_, 0, PageSize());
}

void TZORPage::FreeAndNilPageBuffer() {
  if (buffer_ != nullptr && own_buffer_) {
    MemoryManager().FreeAndNillMem(buffer_);
  }
  buffer_ = nullptr;
  // With no buffer held, ownership returns to its default, so a foreign buffer's False does not
  // carry over to the next one.
  own_buffer_ = true;
}

void TZORPage::AssignForeignBuffer(uint8_t* buffer) {
  FreeAndNilPageBuffer();
  buffer_ = buffer;
  own_buffer_ = false;
}

void TZORPage::EnlargePageBuffer(int32_t new_size) {
  if (buffer_ == nullptr) throw EZORException(err::kPageNilBuffer);
  if (new_size < PageSize()) throw EZORException(err::kPageInvalidModification);
  if (own_buffer_) {
    MemoryManager().ReallocMem(buffer_, new_size);
    return;
  }
  // A foreign buffer cannot be reallocated here, so its first PageSize bytes move to a buffer the
  // page owns; the foreign one is left to its store.
  auto* fresh = static_cast<uint8_t*>(MemoryManager().AllocMem(new_size));
  std::memcpy(fresh, buffer_, PageSize());
  buffer_ = fresh;
  own_buffer_ = true;
}

void TZORPage::Synchronize() { page_manager_->SynchronizePage(this); }

void TZORPage::ResetForReuse() {
  page_no_ = -1;
  is_dirty_ = false;
  use_count_ = 0;
  parent_list_ = nullptr;
  session_id_ = -1;
  reloaded_ = false;
  encryption_enabled_ = true;
  table_states_.clear();
  // Only this page's own links are cleared, not its neighbours', so it must already be out of its
  // list.
  lru_older_ = lru_newer_ = nullptr;
}

bool TZORPage::GetTableState(int32_t session_id, int32_t& table_state) const {
  // Widened before adding, so the largest session id cannot overflow.
  const int64_t index = int64_t{session_id} + 2;
  if (index < 0 || index >= static_cast<int64_t>(table_states_.size())) return false;
  const auto& info = table_states_[static_cast<size_t>(index)];
  table_state = info.TableState;
  return info.IsTableStateValueAssigned;
}

void TZORPage::SetTableState(int32_t session_id, int32_t table_state) {
  const int64_t index = int64_t{session_id} + 2;
  if (index < 0) return;
  // Session 3 on an empty vector gives index 5 and size 6; entries 0 to 4 stay unassigned, and
  // GetTableState returns false for them.
  if (index >= static_cast<int64_t>(table_states_.size())) table_states_.resize(static_cast<size_t>(index) + 1);
  table_states_[static_cast<size_t>(index)] = {table_state, true};
}

}  // namespace zor
