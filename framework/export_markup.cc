/*
 * Joins title, version and time into one markup comment. Dashes are broken up repeatedly, because
 * one pass turns "---" into "- --", which still holds a pair.
 */
#include "framework/export_markup.h"

#include "framework/date_text.h"
#include "framework/folders.h"
#include "framework/text_tokens.h"

namespace zetfw {

WideString ExportCommentLine() {
  WideString text = ApplicationTitle() + u" / " + Library().VersionText + u" / " +
                    FormatDateTime(u"c", Now(), *zet::GetFormatSettings());
  while (text.find(u"--") != WideString::npos) ReplaceAllIn(text, u"--", u"- -");
  // The blank keeps a final dash from touching the closing "-->".
  if (!text.empty() && text.back() == u'-') text += u' ';
  return u"<!-- " + text + u" -->";
}

}  // namespace zetfw
