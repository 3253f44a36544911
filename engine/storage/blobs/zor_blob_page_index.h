// TZORBlobPageIndex: which shared BLOB pages of a table have room, as the
// BLOB manager asks for it.
//
// The disk engine keeps this in a B-tree; the BLOB manager needs only the
// operations below and owns whatever implementation the table data hands
// it. Sizes are the bytes an entry takes in a shared page (its 22-byte
// descriptor plus its stored image). Large BLOBs are never entered.
#pragma once

#include <cstdint>

namespace zor {

class TZORBlobPageIndex {
 public:
  virtual ~TZORBlobPageIndex() = default;

  virtual void CreateIndex(int32_t session_id) = 0;
  virtual void OpenIndex(int32_t root_page_no) = 0;
  virtual int32_t RootPageNo() const = 0;
  virtual void EmptyIndex(int32_t session_id) = 0;
  virtual void DropIndex(int32_t session_id) = 0;

  // A shared page with at least `size` bytes free, or -1.
  virtual int32_t FindPageForNewBlob(int32_t session_id, int32_t size) = 0;
  // An entry of `size` bytes was added to page_no (entered when new).
  virtual void AddBlob(int32_t session_id, int32_t size, int32_t page_no) = 0;
  // An entry of `size` bytes left page_no (which leaves the index when it
  // holds nothing more).
  virtual void DeleteBlob(int32_t session_id, int32_t size, int32_t page_no) = 0;
  // The bytes the index counts as used in page_no (for messages).
  virtual int32_t UsedSpace(int32_t session_id, int32_t page_no) = 0;
};

}  // namespace zor
