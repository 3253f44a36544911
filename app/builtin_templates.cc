// The built-in templates. The two receipts share their body; the A5 sheet
// moves the amount column a little to the right, where its wider page has
// room beside the labels. Positions are millimetres from the band's top
// left corner inside the margins (185 mm wide on both sheets).
#include "app/builtin_templates.h"

#include <array>
#include <string>

namespace zetapp {

namespace {

// The letterhead over the full width, growing with its content.
constexpr std::string_view kLetterhead =
    R"XML(  <page-header name="Kopf" height="12mm" stretch="true">
    <rich name="Briefkopf" left="0" top="0" width="185mm" height="10mm" stretch="true" field='dbFirma."Briefkopf"'/>
)XML";

// The receipt under the letterhead; `amount_left` is the amount column's
// left edge in millimetres.
std::string ReceiptBody(int amount_left) {
  // Serves the amount cells and the total line, so they share one left edge. Each is 30 mm wide:
  // the column runs from 40 to 70 mm on A4 and from 45 to 75 mm on A5. BetragText and TotalText
  // end at 40 mm and Zusatz starts at 110 mm, so values from 40 to 80 keep the column clear of
  // both.
  const std::string a = std::to_string(amount_left) + "mm";
  // The rate cell is 20 mm wide and so ends where the amount column starts. MwStText covers the
  // first 20 mm, which makes 40 the smallest amount_left that does not push the rate over it: 40
  // gives 20 mm, 45 gives 25 mm.
  const std::string rate = std::to_string(amount_left - 20) + "mm";
  // Hidden when the receipt has no rate: then the amount is all there is.
  const std::string with_vat = R"( visible-when='not (dbReport."MwSt" = 0)')";
  // Starts inside the page-header that kLetterhead leaves open and closes it at the end, so the
  // two texts are well formed only together and in that order. with_vat begins with a blank
  // because it is joined straight after an attribute's closing quote, and its value stands in
  // single quotes since the expression contains double ones. Vertical positions count from the top
  // of the child band; the last line at 94 mm lies within its 100 mm. The text holds an umlaut, so
  // its bytes must be UTF-8, as the XML declaration in Receipt says.
  return R"XML(    <child name="Beleg" height="100mm" stretch="true">
      <memo name="Titel" left="0" top="4mm" width="120mm" height="9mm" font="Arial" font-size="16" font-style="bold">Zettelon Nr. [dbReport."Nr"]</memo>
      <memo name="BetragText" left="0" top="17mm" width="40mm" height="5mm" font="Arial">Betrag [dbFirma."Waehrung"]</memo>
      <memo name="Betrag" left=")XML" + a + R"XML(" top="17mm" width="30mm" height="5mm" font="Arial" halign="right" format="%2.2n" hide-zeros="true">[dbVar."Netto"]</memo>
      <memo name="MwStText" left="0" top="23mm" width="20mm" height="5mm" font="Arial")XML" + with_vat + R"XML(>MwSt</memo>
      <memo name="MwStSatz" left=")XML" + rate + R"XML(" top="23mm" width="20mm" height="5mm" font="Arial" halign="right" format="%g%%")XML" + with_vat + R"XML(>[dbReport."MwSt"]</memo>
      <memo name="MwSt" left=")XML" + a + R"XML(" top="23mm" width="30mm" height="5mm" font="Arial" halign="right" format="%2.2n" hide-zeros="true")XML" + with_vat + R"XML(>[dbVar."MwSt"]</memo>
      <line name="TotalLinie" left=")XML" + a + R"XML(" top="29mm" width="30mm" height="0" frame="top")XML" + with_vat + R"XML(/>
      <memo name="TotalText" left="0" top="30mm" width="40mm" height="5mm" font="Arial" font-style="bold")XML" + with_vat + R"XML(>Total [dbFirma."Waehrung"]</memo>
      <memo name="Total" left=")XML" + a + R"XML(" top="30mm" width="30mm" height="5mm" font="Arial" font-style="bold" halign="right" format="%2.2n" hide-zeros="true")XML" + with_vat + R"XML(>[dbVar."Brutto"]</memo>
      <memo name="Zusatz" left="110mm" top="17mm" width="75mm" height="18mm" font="Arial" font-size="9">[dbFirma."Zusatz"]</memo>
      <shape name="WortBox" kind="rectangle" left="0" top="39mm" width="185mm" height="15mm" color="#E0E0E0" frame="none"/>
      <memo name="WortText" left="0" top="40mm" width="185mm" height="4mm" font="Arial" font-size="7" halign="center">Betrag in Worten (Cent wie oben)</memo>
      <memo name="TotalWort" left="0" top="45mm" width="185mm" height="7mm" font="Arial" font-size="12" font-style="bold" halign="center">[dbVar."TotalWort"]</memo>
      <memo name="VonText" left="0" top="58mm" width="15mm" height="6mm" font="Arial" font-size="8">von</memo>
      <memo name="Name" left="15mm" top="58mm" width="170mm" height="6mm" font="Arial" font-size="11" stretch="true">[dbReport."Name"]</memo>
      <memo name="FuerText" left="0" top="65mm" width="15mm" height="6mm" font="Arial" font-size="8" shift="true">für</memo>
      <memo name="Bezeichnung" left="15mm" top="65mm" width="170mm" height="6mm" font="Arial" font-size="11" stretch="true" shift="true">[dbReport."Bezeichnung"]</memo>
      <line name="Linie" left="0" top="74mm" width="185mm" height="0" frame="top" shift="true"/>
      <memo name="DankText" left="0" top="76mm" width="65mm" height="4mm" font="Arial" font-size="7" shift="true">Betrag dankend erhalten</memo>
      <memo name="FirmaName" left="0" top="81mm" width="65mm" height="5mm" font="Arial" shift="true">[dbFirma."Name"]</memo>
      <memo name="OrtText" left="67mm" top="76mm" width="55mm" height="4mm" font="Arial" font-size="7" shift="true">Ort, Datum</memo>
      <memo name="OrtDatum" left="67mm" top="81mm" width="55mm" height="5mm" font="Arial" shift="true">[dbFirma."Ort"], [dbReport."Datum"]</memo>
      <memo name="UnterschriftText" left="124mm" top="76mm" width="61mm" height="4mm" font="Arial" font-size="7" shift="true">Unterschrift</memo>
      <line name="Schlusslinie" left="0" top="94mm" width="185mm" height="0" frame="top" frame-width="2" shift="true"/>
    </child>
  </page-header>
)XML";
}

// Wraps letterhead and body into a whole report document. The arguments go into the XML attributes
// unescaped, so they must not contain quotes, ampersands or angle brackets. The margins suit both
// papers: 210 mm of width less 15 and 10 leaves the 185 mm the elements span. On A5 landscape, 148
// mm of height less 10 and 10 leaves 128 mm, of which letterhead and body take 12 + 100 before
// they grow.
std::string Receipt(const char* name, const char* paper, const char* orientation, int amount_left) {
  // The first operand has to be a std::string, because + cannot join a string literal to a char
  // pointer. kLetterhead is a string_view and is converted explicitly to join the chain.
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report name=\"") + name +
         "\">\n<page paper=\"" + paper + "\" orientation=\"" + orientation +
         "\" left-margin=\"15\" right-margin=\"10\" top-margin=\"10\" bottom-margin=\"10\">\n" +
         std::string(kLetterhead) + ReceiptBody(amount_left) + "</page>\n</report>\n";
}

// A complete document that needs no assembling, unlike the receipts. Headings, data cells and
// totals repeat the same left and width for their column: 0 to 12, 13 to 35, 36 to 116, 117 to
// 143, 144 to 158 and 159 to 185 mm. A column moved in one band must therefore be moved in the
// others. The SUM expressions name the band Daten, so renaming that band means changing them too.
// The MwSt column shows a rate, not an amount, and has no total.
constexpr std::string_view kJournal = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<report name="Journal">
<page paper="A4" orientation="portrait" left-margin="15" right-margin="10" top-margin="10" bottom-margin="10">
  <page-header name="Kopf" height="22mm" stretch="true">
    <rich name="Briefkopf" left="0" top="0" width="185mm" height="10mm" stretch="true" field='dbFirma."Briefkopf"'/>
    <memo name="Titel" left="0" top="12mm" width="100mm" height="8mm" font="Arial" font-size="14" font-style="bold" shift="true">Zettelonen</memo>
    <memo name="DatVonBis" left="100mm" top="12mm" width="85mm" height="8mm" font="Arial" halign="right" shift="true">[dbVar."DatVonBis"]</memo>
  </page-header>
  <column-header name="Spalten" height="8mm">
    <line left="0" top="0.5mm" width="185mm" height="0" frame="top"/>
    <memo left="0" top="1.5mm" width="12mm" height="5mm" font="Arial" font-size="9" font-style="bold">Nr.</memo>
    <memo left="13mm" top="1.5mm" width="22mm" height="5mm" font="Arial" font-size="9" font-style="bold">Datum</memo>
    <memo left="36mm" top="1.5mm" width="80mm" height="5mm" font="Arial" font-size="9" font-style="bold">Name/ Bezeichnung</memo>
    <memo left="117mm" top="1.5mm" width="26mm" height="5mm" font="Arial" font-size="9" font-style="bold" halign="right">Netto</memo>
    <memo left="144mm" top="1.5mm" width="14mm" height="5mm" font="Arial" font-size="9" font-style="bold" halign="right">MwSt</memo>
    <memo left="159mm" top="1.5mm" width="26mm" height="5mm" font="Arial" font-size="9" font-style="bold" halign="right">Betrag</memo>
    <line left="0" top="7mm" width="185mm" height="0" frame="top"/>
  </column-header>
  <master-data name="Daten" dataset="frep.dbReport" height="10mm" stretch="true">
    <memo name="Nr" left="0" top="0.5mm" width="12mm" height="4.5mm" font="Arial" font-size="9">[dbReport."Nr"]</memo>
    <memo name="Datum" left="13mm" top="0.5mm" width="22mm" height="4.5mm" font="Arial" font-size="9">[dbReport."Datum"]</memo>
    <memo name="Name" left="36mm" top="0.5mm" width="80mm" height="4.5mm" font="Arial" font-size="9" stretch="true">[dbReport."Name"]</memo>
    <memo name="Bezeichnung" left="36mm" top="5mm" width="80mm" height="4.5mm" font="Arial" font-size="8" stretch="true" shift="true">[dbReport."Bezeichnung"]</memo>
    <memo name="Netto" left="117mm" top="0.5mm" width="26mm" height="4.5mm" font="Arial" font-size="9" halign="right" format="%2.2n">[dbVar."Netto"]</memo>
    <memo name="Satz" left="144mm" top="0.5mm" width="14mm" height="4.5mm" font="Arial" font-size="9" halign="right" format="%g%%">[dbReport."MwSt"]</memo>
    <memo name="Brutto" left="159mm" top="0.5mm" width="26mm" height="4.5mm" font="Arial" font-size="9" halign="right" format="%2.2n">[dbVar."Brutto"]</memo>
  </master-data>
  <column-footer name="Summen" height="8mm">
    <line left="117mm" top="0.5mm" width="68mm" height="0" frame="top"/>
    <memo name="TotalText" left="36mm" top="1.5mm" width="80mm" height="5mm" font="Arial" font-size="9" font-style="bold">Total [dbFirma."Waehrung"]</memo>
    <memo name="TotalNetto" left="117mm" top="1.5mm" width="26mm" height="5mm" font="Arial" font-size="9" font-style="bold" halign="right" format="%2.2n">[SUM(dbVar."Netto", Daten)]</memo>
    <memo name="TotalBrutto" left="159mm" top="1.5mm" width="26mm" height="5mm" font="Arial" font-size="9" font-style="bold" halign="right" format="%2.2n">[SUM(dbVar."Brutto", Daten)]</memo>
  </column-footer>
  <summary name="Abschluss" height="3mm">
    <line name="Schluss" left="0" top="1mm" width="185mm" height="0" frame="top" frame-width="1" frame-style="double"/>
  </summary>
  <page-footer name="Fuss" height="8mm">
    <memo name="Gedruckt" left="0" top="2mm" width="80mm" height="5mm" font="Arial" font-size="8">[Date] [Time]</memo>
    <memo name="Seite" left="105mm" top="2mm" width="80mm" height="5mm" font="Arial" font-size="8" halign="right">Seite: [Page#]</memo>
  </page-footer>
</page>
</report>
)XML";

}  // namespace

// Callers get a view, not a copy. The first call builds the two receipts; the language runs that
// initialisation once even if several threads call at the same time, and later calls return the
// same table.
std::span<const zetfw::BuiltInResource> BuiltInTemplates() {
  // Made once on first use; the table points into these strings for the
  // rest of the process.
  static const std::string za4 = Receipt("ZA4", "A4", "portrait", 40);
  static const std::string za5 = Receipt("ZA5", "A5", "landscape", 45);
  // Defined after za4 and za5 because its entries are made from them. The array size is written
  // out: a further template needs the 3 raised, while a size larger than the number of entries
  // would leave blank ones at the end.
  static const std::array<zetfw::BuiltInResource, 3> table = {{
      {"ZA4_RP3", "RCDATA", za4},
      {"ZA5_RP3", "RCDATA", za5},
      {"JOURNAL_RP3", "RCDATA", kJournal},
  }};
  // The span refers to the static array and so stays valid after the return; a span of an ordinary
  // local array would not.
  return table;
}

}  // namespace zetapp
