// B-tree keys: what one entry of an index page holds and how two entries are
// ordered.
//
// A key is a fixed-size run of parts, one per index column (or one bare
// int32 for the page-number trees). Each part of a record key is a null flag
// byte followed by the column's bytes in the memory record form. Pages hold
// the short form, in which a long text column is cut to its MaxIndexedSize
// bytes followed by two zero bytes; the full form holds every value whole
// and is only ever built from a record to break a tie between cut values.
//
// Equal keys are never told apart by the key: the tree orders them by their
// reference (CompareReferences), so a record index keeps duplicates in
// record-id order.
//
// A cut text orders the tree by its prefix, at every level of the
// comparison, then (between equal prefixes) by the whole values. A whole
// value's comparison looks at base letters first, over the whole text: so
// where two prefixes agree in their base letters, a difference of case or
// accent within them does not decide the order of the values ("AAA..Ay"
// comes before "aaa..ab" by value, after it by prefix). The bounds of a
// range of values are therefore sought by base letters
// (SetBaseLetterBounds): only where the prefixes' base letters differ do
// they decide, which is the values' order too, and an entry they leave open
// is a tie that the caller decides by the whole values. The order of
// stored keys stays what it has always been.
//
// Key descriptions carry per-call state (CompareFieldCount, compare
// lengths, the last record buffer) and are used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/tables/zor_page_item_id.h"
#include "engine/core/values/zor_types.h"

namespace zor {

class TZORIndexDef;
class TZORTableData;

using TZORKeyBuffer = std::vector<uint8_t>;

struct TZORKeyPart {
  int32_t OffsetInShortKeyBuffer = 0;
  int32_t OffsetInFullKeyBuffer = 0;
  int32_t OffsetInRecordBuffer = 0;
  int32_t FieldNo = 0;  // also the column's bit in the record's null bitmap
  int32_t ShortSize = 0;
  int32_t FullSize = 0;
  int32_t AddedSize = 0;  // 2 when the short part is cut
  TZORBaseFieldType DataType = bftUnknown;
  bool Descending = false;
  bool CaseInsensitive = false;
};

class TZORBTreeKeyRef {
 public:
  TZORBTreeKeyRef() = default;
  virtual ~TZORBTreeKeyRef() = default;
  TZORBTreeKeyRef(const TZORBTreeKeyRef&) = delete;
  TZORBTreeKeyRef& operator=(const TZORBTreeKeyRef&) = delete;

  int32_t ShortKeySize() const { return short_key_size_; }
  int32_t FullKeySize() const { return full_key_size_; }
  uint16_t ReferenceSize() const { return reference_size_; }
  void SetReferenceSize(uint16_t size) { reference_size_ = size; }
  int32_t CompareFieldCount() const { return compare_field_count_; }
  // Clamped to 0 .. PartCount.
  void SetCompareFieldCount(int32_t count);
  int32_t PartCount() const { return static_cast<int32_t>(Parts.size()); }
  virtual void SetPartCount(int32_t count);

  // -1, 0 or 1. Buffers hold ShortKeySize (FullKeySize) bytes. With
  // may_use_full_keys and reference2 (the second key's record id), a tie
  // between cut values is broken by the records' full keys; reference1,
  // when given, is the first key's record, else the record buffer the first
  // key was last built from.
  virtual int32_t CompareShortKeys(const uint8_t* key1, const uint8_t* key2, bool may_use_full_keys,
                                   int32_t session_id, const uint8_t* reference1, const uint8_t* reference2) = 0;
  virtual int32_t CompareFullKeys(const uint8_t* key1, const uint8_t* key2) = 0;

  TZORKeyBuffer AllocShortKeyBuffer() const { return TZORKeyBuffer(static_cast<size_t>(short_key_size_), 0); }
  TZORKeyBuffer AllocFullKeyBuffer() const { return TZORKeyBuffer(static_cast<size_t>(full_key_size_), 0); }

  // Size 6: two TZORPageItemIDs (page signed, then item unsigned); any other
  // size: unsigned bytes in order. -1, 0 or 1.
  static int32_t CompareReferences(const uint8_t* reference1, const uint8_t* reference2, int32_t size);

  // Checks of stored entries that need no collation (a page read from the
  // file is checked once with them). Neighbouring entries of one page: the
  // base only refuses the same entry twice, since the tree never holds one
  // (key, reference) pair twice. A leaf reference: any.
  virtual bool NeighboursSound(const uint8_t* earlier, const uint8_t* later, int32_t entry_size, bool leaf) const;
  virtual bool LeafReferenceSound(const uint8_t* /*reference*/) const { return true; }

  std::vector<TZORKeyPart> Parts;

 protected:
  int32_t short_key_size_ = 0;
  int32_t full_key_size_ = 0;
  uint16_t reference_size_ = 0;
  int32_t compare_field_count_ = 0;
};

// The key of a table index, built from memory record buffers.
class TZORRecordKeyRef : public TZORBTreeKeyRef {
 public:
  TZORRecordKeyRef() = default;

  void SetPartCount(int32_t count) override;
  // Builds the parts from the index's columns and the table's field
  // definitions: 20044/20045 "Pointer is nil" without a field manager or
  // field definitions, 20043 for a missing column, 20295 for a BLOB column.
  void Assign(const TZORIndexDef& index_def, TZORTableData* table_data);
  // Recomputes the key sizes from the parts' sizes (for parts set up by
  // hand); offsets are laid out in part order.
  void LayOutParts();

  void MakeShortKeyFromRecordBuffer(const uint8_t* record_buffer, uint8_t* key_buffer);
  void MakeFullKeyFromRecordBuffer(const uint8_t* record_buffer, uint8_t* key_buffer) const;
  // Reads the record through the table's record manager: 20170 "Cannot
  // retrieve record for index" when it cannot.
  void MakeFullKeyFromRecordID(const TZORPageItemID& record_id, uint8_t* key_buffer, int32_t session_id);

  int32_t CompareShortKeys(const uint8_t* key1, const uint8_t* key2, bool may_use_full_keys, int32_t session_id,
                           const uint8_t* reference1, const uint8_t* reference2) override;
  int32_t CompareFullKeys(const uint8_t* key1, const uint8_t* key2) override;

  // Text parts compare only as many characters as the record's value has
  // (prefix search) when partial_compare; False restores whole values.
  void SetPartialCompare(const uint8_t* record_buffer, bool partial_compare);
  // While set, CompareShortKeys compares a cut text part (CutTextPart) by
  // the base letters its prefix holds, and a tie there ends the comparison
  // at 0. Such comparisons keep the tree's order (so a search by them is
  // sound) and place a range bound before or after the entries whose
  // prefixes cannot decide it, all of which compare 0.
  void SetBaseLetterBounds(bool on) { base_letter_bounds_ = on; }
  // A text part whose stored prefix is shorter than its values.
  static bool CutTextPart(const TZORKeyPart& part);
  // Whether a compared part (of the first CompareFieldCount) is a cut text.
  bool ComparesCutText() const;
  int32_t CompareLength(int32_t part) const { return compare_lengths_[static_cast<size_t>(part)]; }

  TZORTableData* TableData() const { return table_data_; }
  void SetTableData(TZORTableData* table_data) { table_data_ = table_data; }

 private:
  int32_t ComparePart(const TZORKeyPart& part, const uint8_t* key1, const uint8_t* key2, int32_t offset,
                      int32_t value_size, int32_t length) const;
  // A cut text part of two short keys by its base letters: NULLs first,
  // then CompareAnsiBaseLetters over the stored prefix (compare length
  // included); a wide part's prefix decides nothing (a character of
  // accents alone has no base letter, so its prefix may hold fewer base
  // letters than characters), so two of its values compare 0.
  int32_t CompareBaseLetterPart(const TZORKeyPart& part, int32_t part_no, const uint8_t* key1,
                                const uint8_t* key2) const;

  const uint8_t* record_buffer_ = nullptr;  // not owned
  TZORTableData* table_data_ = nullptr;     // not owned
  std::vector<int32_t> compare_lengths_;
  bool base_letter_bounds_ = false;
};

// The key of a page-number tree: a bare int32 page number, a 16-bit value as
// the reference.
//
// Page numbers are checked in full: they ascend strictly in every page (a
// node's entry 0 is not a separator and is left out), and a leaf's value lies
// in 1 .. MaxValue (a page without records or BLOB bytes has no entry).
class TZORPageKeyRef : public TZORBTreeKeyRef {
 public:
  TZORPageKeyRef();
  int32_t CompareShortKeys(const uint8_t* key1, const uint8_t* key2, bool may_use_full_keys, int32_t session_id,
                           const uint8_t* reference1, const uint8_t* reference2) override;
  int32_t CompareFullKeys(const uint8_t* key1, const uint8_t* key2) override;
  bool NeighboursSound(const uint8_t* earlier, const uint8_t* later, int32_t entry_size, bool leaf) const override;
  bool LeafReferenceSound(const uint8_t* reference) const override;
  // The largest value a leaf may hold; 0 leaves values unchecked.
  void SetMaxValue(int32_t max_value) { max_value_ = max_value; }

 private:
  int32_t max_value_ = 0;
};

}  // namespace zor
