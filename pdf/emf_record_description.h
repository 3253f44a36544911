// Descriptions of metafile records, the text a player keeps for the record
// just played while ShowComments is set (and a converter writes as a
// comment): "EMR_" and the record's name, then its main fields as items
// four blanks apart ("rclBounds: 0, 0, 96, 96    cptl: 2    aptl: (0:0)
// (10:5)"): rectangles as "l, t, r, b", points as "x, y", point lists as
// " (x:y)" items, palette entries as "    index: value". A record kind
// described by its name alone ends with "    etc.".
//
// A description reads only what the record holds and never fails: a list
// longer than its record stops where the record ends. Descriptions are
// built in a TQuickWideFragment of kDescriptionSize units, so a long one is
// cut there (and costs no more than that to build).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/emf_records.h"

namespace zetpdf {

// A UTF-16 text of bounded length: what no longer fits is dropped.
class TQuickWideFragment {
 public:
  explicit TQuickWideFragment(std::size_t MaxSize) : FMaxSize(MaxSize) { FText.reserve(MaxSize); }
  void AddWide(std::u16string_view s);
  void AddWide(std::string_view Ascii);
  // Drops the last `Size` units (all of them when there are fewer), which
  // makes room for as many again.
  void CutBy(std::size_t Size) { FText.resize(FText.size() - std::min(Size, FText.size())); }
  bool Full() const { return FText.size() >= FMaxSize; }
  const std::u16string& Text() const { return FText; }

 private:
  std::u16string FText;
  std::size_t FMaxSize;
};

inline constexpr std::size_t kDescriptionSize = 1000;

// The name of record type `Type` as its handler has it ("PolyBezier16"),
// or null for a type outside 1 to 122.
const char* EmfRecordName(std::uint32_t Type);

// The description of `Record`, a record of a known type.
std::u16string DescribeRecord(const TEnhMetaObj& Record);

}  // namespace zetpdf
