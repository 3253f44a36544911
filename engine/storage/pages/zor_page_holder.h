// TZORPageHolder: a page got from a page manager, put back exactly once
// when the holder is reset or leaves its scope, also when an error unwinds.
#pragma once

#include "engine/storage/pages/zor_page_manager.h"

namespace zor {

class TZORPageHolder {
 public:
  explicit TZORPageHolder(TZORPageManager* page_manager, TZORPage* page = nullptr)
      : page_manager_(page_manager), page_(page) {}
  ~TZORPageHolder() { Reset(); }
  TZORPageHolder(const TZORPageHolder&) = delete;
  TZORPageHolder& operator=(const TZORPageHolder&) = delete;

  TZORPage* get() const { return page_; }
  TZORPage* operator->() const { return page_; }
  explicit operator bool() const { return page_ != nullptr; }
  // Puts the held page back and holds `page` instead.
  void Reset(TZORPage* page = nullptr) noexcept {
    if (page_ != nullptr) {
      try {
        page_manager_->PutPage(page_);
      } catch (...) {
        // Putting back a page that was got does not fail; a destructor
        // must not raise.
      }
    }
    page_ = page;
  }

 private:
  TZORPageManager* page_manager_;
  TZORPage* page_;
};

}  // namespace zor
