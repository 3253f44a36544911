// MapStore: a page manager over pages kept in a map, with the disk page
// header, for the B-tree tests.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "engine/storage/pages/zor_page_manager.h"

namespace zortest {

using zor::TZORPage;
using zor::TZORPageManager;

// Pages in a map, with the disk page header.
class MapStore final : public TZORPageManager {
 public:
  explicit MapStore(uint16_t page_size) : size_(page_size) { SetPageGeometry(page_size, 40); }
  void InternalAddPage(TZORPage* page) override {
    int32_t no = next_++;
    if (!free_.empty()) {
      no = *free_.begin();
      free_.erase(free_.begin());
      --next_;
    }
    page->SetPageNo(no);
    page->AllocPageBuffer();
    store_[no] = std::vector<uint8_t>(size_, 0);
  }
  void InternalRemovePage(int32_t page_no) override {
    store_.erase(page_no);
    free_.insert(page_no);
  }
  bool InternalReadPage(TZORPage* page) override {
    auto it = store_.find(page->PageNo());
    if (it == store_.end()) return false;
    if (page->PageBuffer() == nullptr) page->AllocPageBuffer();
    std::memcpy(page->PageBuffer(), it->second.data(), size_);
    return true;
  }
  void InternalWritePage(TZORPage* page) override {
    store_[page->PageNo()].assign(page->PageBuffer(), page->PageBuffer() + size_);
  }
  int32_t GetPageCount() override { return next_; }
  size_t Live() const { return store_.size(); }

 private:
  uint16_t size_;
  std::map<int32_t, std::vector<uint8_t>> store_;
  std::set<int32_t> free_;
  int32_t next_ = 0;
};

}  // namespace zortest
