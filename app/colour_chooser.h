// TSkin: the window colour chooser ("Skin"). Twenty named colours and three
// track bars for red, green and blue (120 to 255) with a sample; "Speichern"
// colours every window of the program and keeps the colour in the settings
// file (key "FormColor", a decimal number), "Abbrechen" changes nothing.
//
// Colours are TColor numbers (framework/colors.h, red in the low byte); the first
// entry is the system colour of button faces. A named colour is chosen by a
// click or by moving to it with the arrow keys; choosing it keeps it
// exactly, also where a component lies below the track bars' range.
//
// Use from the program (created once, reused):
//   skin.Ini(0xF0CAA6);  // when the main window is first shown
//   skin.exec();         // "Farbe wählen..."
//
// GUI thread only.
#pragma once

#include <QDialog>

#include <array>
#include <string_view>

#include "framework/colors.h"

class QLabel;
class QListWidget;
class QPushButton;
class QSlider;

namespace zetapp {

using zetfw::TColor;

// The system colour of button faces.
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
inline constexpr TColor kDefaultFormColor = 0xF0CAA6;  // "Himmelblau"

struct NamedColor {
  std::u16string_view name;
  TColor color;
};
inline constexpr std::array<NamedColor, 20> kSkinColors = {{
    {u"Klassisch (hellgrau)", clBtnFace}, {u"Hellblau", 0xFFE1D7},    {u"Hellrot", 0xD2E0FF},
    {u"Hellgr\u00FCn", 0xD5FFD5},         {u"Hellbraun", 0xC2E2E1},   {u"Hellbraun II", 0x63C6F5},
    {u"Blau", 0xFFB093},                  {u"Gelb", 0x9BFFFF},        {u"Orange", 0x48A4FF},
    {u"Rot", 0x5A48FF},                   {u"Gr\u00FCn", 0xBAF829},   {u"Gras", 0x80FF80},
    {u"Sand", 0xCAF8FF},                  {u"Braun", 0xA7B9D6},       {u"Grau", 0xDADADA},
    {u"Pink", 0xE2C6FF},                  {u"Gr\u00FCnblau", 0xEAD1B9}, {u"Himmelblau", 0xF0CAA6},
    {u"Mischgr\u00FCn", 0xC0DCC0},        {u"Weiss", 0xFFFFFF},
}};

class TSkin : public QDialog {
 public:
  explicit TSkin(QWidget* parent = nullptr);

  // Reads "FormColor" (default: `default_color`) and colours every window
  // with it. A text that is no number gives black.
  void Ini(TColor default_color);

  // The chooser's colour; at first the program's window colour.
  TColor Color() const { return color_; }
  void SetColor(TColor color);

  // --- commands ---
  void ListeClick(int index);      // a named colour
  void TrackChange();              // a track bar moved
  void SaveClick();                // "Speichern"

  QListWidget* Liste() const { return liste_; }
  QSlider* Track(int i) const { return tracks_[i]; }  // 0 red, 1 green, 2 blue
  QLabel* Sample() const { return sample_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowColor(TColor color);

  TColor color_ = kDefaultFormColor;
  QListWidget* liste_;
  std::array<QSlider*, 3> tracks_{};
  QLabel* sample_;
  QPushButton* save_;
  QPushButton* cancel_;
};

}  // namespace zetapp
