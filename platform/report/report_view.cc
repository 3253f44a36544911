// The few computed answers of the view classes.
#include "platform/report/report_view.h"

#include <algorithm>

namespace zetreport {

// Typ is left alone, so this styles the sides without choosing which of them are drawn.
void TrpxFrame::SetAllLines(TColor color, TrpxFrameStyle style, long double width) {
  Color = color;
  Style = style;
  Width = width;
  for (TrpxFrameLine* line : {&LeftLine, &TopLine, &RightLine, &BottomLine}) {
    line->Color = color;
    line->Style = style;
    line->Width = width;
  }
}

int TrpxCustomMemoView::ReducedAngle() const {
  const int a = Rotation % 360;
  // The remainder keeps the sign of Rotation, so a negative one gets a full turn added: -90 gives
  // 270, 450 gives 90.
  return a < 0 ? a + 360 : a;
}

bool TrpxCustomMemoView::HasHtmlText() const {
  return AllowHTMLTags && std::any_of(Memo.begin(), Memo.end(), [](const zet::WideString& line) {
           return line.find(u'<') != zet::WideString::npos;
         });
}

}  // namespace zetreport
