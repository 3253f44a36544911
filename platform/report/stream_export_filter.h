// The common part of the export filters that write one file front to back
// (every filter but PDF, which keeps its own document state).
//
// Start asks the output transport for the file's stream (or takes the
// external Stream), Finish hands the complete document to DoFilterSave and
// the stream back; Abort, a failed Finish, a new Start or the filter's end
// give the stream back unsaved. With the file transport that means: a
// failed export leaves no file and keeps an existing one untouched.
//
// A filter derived from this one writes its document in the hooks
// BeginDocument (after the stream exists), the protocol's page calls and
// EndDocument (before it is saved), always through Out().
#pragma once

#include <string>
#include <vector>

#include "platform/report/export_filter.h"
#include "platform/report/text_layout.h"

namespace zetreport {

class TrpxStreamExportFilter : public TrpxBaseDialogExportFilter {
 public:
  TrpxStreamExportFilter();
  ~TrpxStreamExportFilter() override;  // discards an unfinished export

  bool Start() final;
  void Finish() final;
  void Abort() noexcept final;

 protected:
  virtual void BeginDocument() {}
  virtual void EndDocument() {}
  // Drops what the filter collected for a document (called by Abort).
  virtual void ResetDocument() noexcept {}

  TrpxStream& Out();
  // Whether a view of a page is part of an export: exportable, or not
  // printable when ExportNotPrintable is set.
  bool Exported(const TrpxComponent& obj) const;

 private:
  void Release(bool save);

  TrpxStream* out_ = nullptr;
  bool from_transport_ = false;
};

// What the text-based exports write for a view: the text a reader sees,
// line by line as it is laid out on the page (a memo's wrapped lines, a
// rich text's lines), each with its left edge and baseline. Empty for views
// without text.
struct TrpxViewText {
  std::vector<zet::WideString> lines;
  std::vector<long double> x;  // left edge of each line, page pixels
  std::vector<long double> y;  // baseline of each line, page pixels
};
TrpxViewText ViewText(const TrpxView& view);

// The text of a view as one string, lines joined with "\n" (the memo's own
// lines and the rich text's paragraphs, not their wrapping).
zet::WideString ViewPlainText(const TrpxView& view);

}  // namespace zetreport
