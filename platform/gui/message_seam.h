// The message seam: the standard message dialog, the simple message box and
// the composed dialog, behind one interface (see seam.h for the family).
//
// The types carry fixed names, since every caller of the
// framework speaks in them: dialog types (mtWarning ...), buttons (mbYes
// ...) and modal results (mrOk ...). Texts are UTF-16; a line break inside
// a text is CR LF or LF.
//
// The composed dialog is described, not drawn, here: the framework reads
// its specification text into a DlgBoxSpec (what to show, in which order,
// at which margins and widths) and the provider lays it out with the real
// font metrics.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/seam.h"

namespace zetgui {

enum class TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum class TMsgDlgBtn : uint8_t {
  mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll,
  mbHelp, mbClose
};

// A set of buttons.
class TMsgDlgButtons {
 public:
  constexpr TMsgDlgButtons() = default;
  constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
    for (TMsgDlgBtn b : buttons) bits_ |= Bit(b);
  }
  constexpr bool Contains(TMsgDlgBtn b) const { return (bits_ & Bit(b)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  friend constexpr bool operator==(TMsgDlgButtons, TMsgDlgButtons) = default;

 private:
  static constexpr uint32_t Bit(TMsgDlgBtn b) { return uint32_t{1} << static_cast<int>(b); }
  uint32_t bits_ = 0;
};

// The modal result of a dialog: which button closed it.
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;
inline constexpr TModalResult mrHelp = 9;
inline constexpr TModalResult mrAll = 12;
inline constexpr TModalResult mrNoToAll = 13;
inline constexpr TModalResult mrYesToAll = 14;

// The modal result of a button.
TModalResult ModalResultOf(TMsgDlgBtn button);
// What closing a dialog with these buttons by Escape answers: Cancel, else
// No, else OK (the only way out of a plain message), else mrCancel.
TModalResult EscapeResult(TMsgDlgButtons buttons);

// The standard message dialog: its caption, icon and button texts follow
// the type and the buttons.
struct MessageDlgRequest {
  std::u16string text;
  TMsgDlgType type = TMsgDlgType::mtInformation;
  TMsgDlgButtons buttons{TMsgDlgBtn::mbOK};
  // The button Enter presses. Without one (or one not among `buttons`): OK,
  // else Yes, else the first button shown. A question whose Yes gives
  // something up (a record, a file, what the user typed) names No, so that
  // a hasty Enter keeps it.
  std::optional<TMsgDlgBtn> default_button = std::nullopt;
};

// The simple message box: caption as given, OK or Yes and No.
enum class MessageBoxIcon : uint8_t { kNone, kInformation, kWarning, kError, kQuestion };
struct MessageBoxRequest {
  std::u16string text;
  std::u16string caption;
  MessageBoxIcon icon = MessageBoxIcon::kInformation;
  bool yes_no = false;  // Yes and No instead of OK
};

// The composed dialog.
struct DlgBoxColor {
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const DlgBoxColor&, const DlgBoxColor&) = default;
};

struct DlgBoxItem {
  enum class Kind : uint8_t {
    kLabel,     // word-wrapped text
    kEdit,      // input field
    kPassword,  // input field that echoes as a password
    kSpace,     // `space` more (or, negative, less) pixels before the next item
  };
  Kind kind = Kind::kLabel;
  std::u16string text;  // label text, or the input field's initial text
  int left = 0;         // the margin when the item was added
  int width = 0;        // the field width when the item was added
  int space = 0;
};

struct DlgBoxSpec {
  std::u16string caption;
  std::u16string message;  // shown in a white panel at the top
  std::u16string message_font = u"Tahoma";
  int message_points = 10;
  bool message_bold = true;
  DlgBoxColor message_color{0, 0, 128};
  int margin = 10;         // left of the buttons
  int client_width = 260;  // final width of the dialog's client area
  std::vector<DlgBoxItem> items;
  // Buttons, placed in this order, each 100 pixels wide; OK and Yes are
  // default buttons, No and Cancel answer Escape.
  bool ok = false, yes = false, no = false, cancel = false;
  std::u16string yes_caption = u"Ja";
  std::u16string no_caption = u"Nein";
  std::u16string cancel_caption = u"Abbrechen";
};

struct DlgBoxResult {
  TModalResult result = mrCancel;
  // The input fields' texts in the order of the items.
  std::vector<std::u16string> texts;
};

class MessageSeam {
 public:
  virtual ~MessageSeam() = default;
  // Shows the dialog modally and returns the pressed button's result.
  virtual TModalResult MessageDlg(const MessageDlgRequest& request) = 0;
  // mrOk, mrYes or mrNo (closing a Yes/No box otherwise answers mrNo).
  virtual TModalResult MessageBox(const MessageBoxRequest& request) = 0;
  virtual DlgBoxResult ShowDlgBox(const DlgBoxSpec& spec) = 0;

  static std::shared_ptr<MessageSeam> MakeHeadless();
};

// The installed message provider.
inline std::shared_ptr<MessageSeam> Messages() { return Installed<MessageSeam>::Get(); }

}  // namespace zetgui
