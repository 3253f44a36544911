// The outline and the anchors of a prepared report.
//
// The report engine fills them while it prepares pages: an outline entry
// names a place in the report (a 0-based page of the prepared report and a
// position on it, report pixels from the top), entries nest; an anchor is a
// named place that hyperlinks of views refer to. Exports read them: the PDF
// writer turns the outline into the document outline and anchors into link
// destinations.
#pragma once

#include <vector>

#include "platform/text/basic_types.h"

namespace zetreport {

struct TrpxOutlineItem {
  zet::WideString Text;
  int Page = 0;          // 0-based page of the prepared report
  long double Top = 0;   // report pixels from the page's top
  std::vector<TrpxOutlineItem> Children;
};

struct TrpxAnchor {
  zet::WideString Name;
  int Page = 0;          // 0-based page of the prepared report
  long double Top = 0;   // report pixels from the page's top
};

struct TrpxPreparedOutline {
  std::vector<TrpxOutlineItem> Items;  // the top level, in order
};

struct TrpxAnchors {
  std::vector<TrpxAnchor> Items;
  // The first anchor named `name`, or null.
  const TrpxAnchor* FindAnchor(const zet::WideString& name) const {
    for (const TrpxAnchor& a : Items) {
      if (a.Name == name) return &a;
    }
    return nullptr;
  }
};

}  // namespace zetreport
