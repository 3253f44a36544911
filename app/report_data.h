// Tfrep: the receipt document as the report templates see it, and the one
// entry through which the main window prints, previews or exports a
// receipt.
//
// Three report data sets, registered on the preview window's report under
// the component paths the templates use:
//   frep.dbReport  the receipt table; moving through it in a data band
//                  recomputes the totals, so a journal row prints its own
//                  net and gross amounts and the sums add them up
//   frep.dbFirma   the company record
//   frep.dbVar     computed values: "Titel", "Netto", "MwSt", "Brutto",
//                  "TotalWort" (the gross amount's digits in words); every
//                  other name ("Zebra", "DatVonBis") stays empty
// The computed values are the data module's working values of its last
// CalcTotal.
//
// Pr recomputes the totals of the current receipt, names the run after the
// receipt ("Zettelon_17") and runs the template of the page format: "ZA5"
// for index 1 ("A5 quer"), "ZA4" for anything else.
//
// GUI thread only.
#pragma once

#include <functional>

#include "platform/report/report_data.h"
#include "platform/text/basic_types.h"

namespace zetapp {

class Tdbm;
class TFPr;

using zet::WideString;

class Tfrep {
 public:
  // Binds to the data module's tables; the data module must outlive this
  // object. The report data is made before the preview window, which it
  // meets through SetPreview.
  explicit Tfrep(Tdbm& data);
  ~Tfrep();
  Tfrep(const Tfrep&) = delete;
  Tfrep& operator=(const Tfrep&) = delete;

  // Registers the data sets on the preview window's report and runs the
  // receipts through it from now on; the window is freed before this
  // object or unset first (null).
  void SetPreview(TFPr* preview);

  // "p" print, "v" preview, "e" export, "m" modal preview; nothing before a
  // preview window is set. Errors of the report propagate.
  void Pr(const WideString& command);

  // The page format's item index (the main window's "Format Zettelon");
  // without it the A4 template is used.
  std::function<int()> FormatIndex;

  zetreport::TrpxDBDataset dbReport;
  zetreport::TrpxDBDataset dbFirma;
  zetreport::TrpxUserDataSet dbVar;

  // The values of dbVar.
  void dbVarGetValue(const WideString& name, zetreport::TrpxValue& value);

 private:
  Tdbm& data_;
  TFPr* preview_ = nullptr;
};

}  // namespace zetapp
