// The report data: data sets over the data module's tables, the computed
// values, and the print entry.
#include "app/report_data.h"

#include "app/data_module.h"
#include "app/preview_window.h"
#include "framework/field_access.h"
#include "framework/money.h"
#include "framework/text_convert.h"

namespace zetapp {

Tfrep::Tfrep(Tdbm& data)
    : dbReport(u"dbReport", data.aZettelon()), dbFirma(u"dbFirma", data.aFirma()), dbVar(u"dbVar"), data_(data) {
  dbReport.OnFirst = [this] { data_.CalcTotal(); };
  dbReport.OnNext = [this] { data_.CalcTotal(); };
  dbVar.Fields = {u"Titel", u"Netto", u"MwSt", u"Brutto", u"TotalWort", u"Zebra"};
  dbVar.OnGetValue = [this](const WideString& name, zetreport::TrpxValue& value) { dbVarGetValue(name, value); };
}

void Tfrep::SetPreview(TFPr* preview) {
  preview_ = preview;
  if (preview_ == nullptr) return;
  auto& sets = preview_->Report().DataSets;
  sets.Add(u"frep.dbReport", &dbReport);
  sets.Add(u"frep.dbFirma", &dbFirma);
  sets.Add(u"frep.dbVar", &dbVar);
}

Tfrep::~Tfrep() = default;

void Tfrep::dbVarGetValue(const WideString& name, zetreport::TrpxValue& value) {
  using zetreport::TrpxValue;
  if (name == u"Titel") {
    value = TrpxValue::Text(u"Zettelon");
  } else if (name == u"Netto") {
    value = TrpxValue::Number(data_.Netto);
  } else if (name == u"MwSt") {
    value = TrpxValue::Number(data_.Mwst);
  } else if (name == u"Brutto") {
    value = TrpxValue::Number(data_.Brutto);
  } else if (name == u"TotalWort") {
    // From the number, not its text: the locale's decimal separator cannot
    // turn cents into digits of the integer part.
    value = TrpxValue::Text(zetfw::ZahlWort(static_cast<long double>(data_.Brutto)));
  }
}

void Tfrep::Pr(const WideString& command) {
  if (preview_ == nullptr) return;
  data_.CalcTotal();
  preview_->TempTitle = u"Zettelon_" + zetfw::IntStr(zetfw::FldInt(data_.aZettelon(), u"Nr"));
  const int format = FormatIndex ? FormatIndex() : 0;
  preview_->exec(format == 1 ? u"ZA5" : u"ZA4", command, {});
}

}  // namespace zetapp
