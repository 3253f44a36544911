// Rich text between the stored form and the editor: the document model of
// the rich-text layer (platform/richtext) to and from Qt's QTextDocument.
//
// The letterhead is stored as RTF. The editor reads it with the printing
// path's RTF reader into the model and shows the model in a QTextDocument;
// it writes the QTextDocument back into the model and that through the RTF
// writer. So what the editor stores is what the printing path reads, and
// both see one model.
//
// Units: the model measures in points, Qt's block formats and images in
// pixels at 96 dpi (4/3 pixels per point); font sizes are points on both
// sides. Pictures become image resources of the document, named
// "zetpic:<n>", beside a resource "zetpic:<n>#file" that holds the picture
// file they came from (so a picture
// is written back with the bytes it was read with); a picture that came
// from elsewhere (pasted) is written as PNG.
//
// Bullets are Qt disc lists without list indent: the text of a bullet
// paragraph starts at its left margin, and Qt draws the disc before it. The
// first-line indent of a bullet paragraph (where the bullet stands) is kept
// in the block format property kBulletFirstIndent, so it survives the
// round trip.
//
// GUI thread only.
#pragma once

#include <QTextFormat>

#include <string>
#include <string_view>

#include "platform/richtext/rich_document.h"

class QFont;
class QTextBlockFormat;
class QTextCharFormat;
class QTextDocument;

namespace zetapp {

inline constexpr double kPixelsPerPoint = 96.0 / 72.0;
inline constexpr int kBulletFirstIndent = QTextFormat::UserProperty + 1;  // pixels
inline constexpr int kPictureKind = QTextFormat::UserProperty + 2;        // RichPictureFormat

QTextCharFormat ToCharFormat(const zetrichtext::RichCharFormat& format);
// Properties the format leaves unset come from `defaults`.
zetrichtext::RichCharFormat FromCharFormat(const QTextCharFormat& format, const QFont& defaults);

// Replaces the document's content (and clears its undo history).
void SetRichDocument(QTextDocument* target, const zetrichtext::RichDocument& document);
zetrichtext::RichDocument GetRichDocument(const QTextDocument* source);

// The same through RTF. Reading raises zetrichtext::ERichTextError for
// text the reader refuses; bytes that are no RTF read as plain text.
void SetRtf(QTextDocument* target, std::string_view rtf);
std::string GetRtf(const QTextDocument* source);

// The bullet paragraph's layout when bullets are switched on: the bullet
// where the first line started and the text a hanging indent further on.
inline constexpr double kBulletIndent = 18;  // points

}  // namespace zetapp
