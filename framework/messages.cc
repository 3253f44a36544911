/*
 * Builds requests for the installed message seam and turns its answers into plain results.
 * ShowMsg, ErrBox and YesNo go through DlgMsg, while MsgBox and ShowDlgBox fill requests of their
 * own. The composed dialog takes two steps: ParseDlgBoxSpec reads the entry list from left to
 * right into a description, then ShowDlgBox has it shown and joins the returned texts. Because
 * entries act in order, a later one can override an earlier caption or colour.
 */
#include "framework/messages.h"

#include "framework/folders.h"
#include "framework/keyed_text.h"
#include "framework/text_convert.h"
#include "framework/text_tokens.h"

namespace zetfw {

namespace {

using zetgui::DlgBoxItem;
using zetgui::DlgBoxSpec;
using zetgui::MessageBoxIcon;

bool IsQuestion(std::u16string_view letter) {
  return letter == u"c" || letter == u"q" || letter == u"?";
}

// Case counts: "E" is no error but falls through to information, as does every letter not listed.
TMsgDlgType TypeOfLetter(std::u16string_view letter) {
  if (IsQuestion(letter)) return TMsgDlgType::mtConfirmation;
  if (letter == u"e") return TMsgDlgType::mtError;
  if (letter == u"w") return TMsgDlgType::mtWarning;
  if (letter.empty()) return TMsgDlgType::mtCustom;
  return TMsgDlgType::mtInformation;
}

}  // namespace

TModalResult DlgMsg(std::u16string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
                    std::optional<TMsgDlgBtn> default_button) {
  return zetgui::Messages()->MessageDlg(zetgui::MessageDlgRequest{WideString(text), type, buttons, default_button});
}

bool ShowMsg(std::u16string_view message, std::u16string_view letter) {
  const TMsgDlgType type = TypeOfLetter(letter);
  if (type == TMsgDlgType::mtConfirmation) {
    // Only the Yes button gives true; No and closing the dialog in another way both count as a
    // refusal.
    return DlgMsg(message, type, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == zetgui::mrYes;
  }
  DlgMsg(message, type, {TMsgDlgBtn::mbOK});
  return false;
}

void ErrBox(std::u16string_view message) {
  DlgMsg(message, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

bool YesNo(std::u16string_view question, TMsgDlgBtn default_button) {
  return DlgMsg(question, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, default_button) ==
         zetgui::mrYes;
}

bool MsgBox(std::u16string_view message, std::u16string_view letter) {
  zetgui::MessageBoxRequest request;
  request.text = WideString(message);
  // The icon for "i" and for letters no branch knows; the branches below replace it where needed.
  request.icon = MessageBoxIcon::kInformation;
  if (letter == u"i") {
    request.caption = u"Info";
  } else if (letter == u"w") {
    request.caption = GetTxt(u"warning", u"Warnung");
    request.icon = MessageBoxIcon::kWarning;
  } else if (letter == u"e") {
    request.caption = GetTxt(u"error", u"Fehler");
    request.icon = MessageBoxIcon::kError;
  } else if (IsQuestion(letter)) {
    request.caption = GetTxt(u"confirm", u"Best\u00E4tigen");
    request.icon = MessageBoxIcon::kQuestion;
    request.yes_no = true;
  } else {
    request.caption = ApplicationTitle();
    // An unknown letter keeps the information icon under the application title; only the empty
    // letter removes the icon.
    if (letter.empty()) request.icon = MessageBoxIcon::kNone;
  }
  // The call stands left of the "&&", so the box is shown for every letter. Testing `yes_no` keeps
  // a box without a question from returning true.
  return zetgui::Messages()->MessageBox(request) == zetgui::mrYes && request.yes_no;
}

DlgBoxSpec ParseDlgBoxSpec(std::u16string_view message, std::u16string_view spec_text,
                           std::u16string_view initial) {
  DlgBoxSpec spec;
  spec.caption = ApplicationTitle();
  spec.message = WideString(message);
  int margin = 10;
  int field_width = 240;
  // Starts at 2 * 10 + 240 = 260 and is worked out again only by "l" and "fw" entries.
  spec.client_width = 2 * margin + field_width;
  WideString buttons;
  bool has_input = false;

  WideString rest(spec_text);
  while (!rest.empty()) {
    const WideString entry = CutTok(rest, u";");
    const WideString code = TrimText(GetTok(entry, u":", 1));
    const WideString value = GetTok(entry, u":", 2);
    if (code == u"i") {
      // A type letter is a shorthand: its entries go in front of the rest and are read next.
      // Buttons named later are therefore added, not exchanged: "i;bt:can" ends with "ok,can". A
      // "t" entry must follow the letter, or the letter's caption replaces it.
      rest = u"bt:ok;" + rest;
      spec.caption = u"Info";
    } else if (IsQuestion(code)) {
      rest = u"bt:yes,no;" + rest;
      spec.caption = GetTxt(u"confirm", u"Best\u00E4tigen");
    } else if (code == u"e") {
      // The colour is read before the remaining entries, so a later "fs:navy" replaces the red.
      rest = u"bt:ok;fs:red;" + rest;
      spec.caption = GetTxt(u"error", u"Fehler");
    } else if (code == u"w") {
      rest = u"bt:ok;fs:blue;" + rest;
      spec.caption = GetTxt(u"warning", u"Warnung");
    } else if (code == u"x") {
      // The new margin counts for the entries after it: "x:20;l:300" gives a client width of 300 +
      // 2 * 20 = 340.
      margin = StrInt(value);
    } else if (code == u"y") {
      DlgBoxItem item;
      item.kind = DlgBoxItem::Kind::kSpace;
      item.space = StrInt(value);
      spec.items.push_back(std::move(item));
    } else if (code == u"l") {
      field_width = StrInt(value);
      spec.client_width = field_width + 2 * margin;
    } else if (code == u"fw") {
      spec.client_width = StrInt(value);
      // The reverse of "l": "fw:400" with a margin of 10 leaves 380 for the fields.
      field_width = spec.client_width - 2 * margin;
    } else if (code == u"t") {
      spec.caption = value;
    } else if (code == u"fs") {
      // Styles add up: "fs:b;fs:red" gives bold red text. A style not listed changes nothing.
      if (value == u"t") {
        spec.message_font = u"Tahoma";
        spec.message_points = 12;
        spec.message_bold = true;
        spec.message_color = {0, 0, 128};
      } else if (value == u"b") {
        spec.message_bold = true;
      } else if (value == u"red") {
        spec.message_color = {255, 0, 0};
      } else if (value == u"blue") {
        spec.message_color = {0, 0, 255};
      } else if (value == u"geen") {
        spec.message_color = {0, 128, 0};
      } else if (value == u"navy") {
        spec.message_color = {0, 0, 128};
      }
    } else if (code == u"bt") {
      // Several "bt" entries, including those from type letters, are collected into one comma
      // list.
      if (!buttons.empty()) buttons += u",";
      buttons += value;
    } else if (code == u"lb" || code == u"ed" || code == u"pw") {
      DlgBoxItem item;
      item.kind = code == u"lb"   ? DlgBoxItem::Kind::kLabel
                  : code == u"ed" ? DlgBoxItem::Kind::kEdit
                                  : DlgBoxItem::Kind::kPassword;
      // `initial` takes the place of the entry's own value in each input field; a label always
      // keeps its text.
      item.text = code != u"lb" && !initial.empty() ? WideString(initial) : value;
      // Margin and width are copied now, so later "x", "l" or "fw" entries do not move this item.
      item.left = margin;
      item.width = field_width;
      has_input = has_input || code != u"lb";
      spec.items.push_back(std::move(item));
    }
  }
  // The default applies only when no entry named a button. An input dialog gets Cancel too, so
  // that the user can back out without an answer.
  if (buttons.empty()) buttons = has_input ? u"ok,can" : u"ok";
  spec.ok = InList(u"ok", buttons);
  spec.yes = InList(u"yes", buttons);
  spec.no = InList(u"no", buttons);
  spec.cancel = InList(u"can", buttons);
  // A dialog without any button could only be closed by Escape or the
  // window's close box: give it OK.
  if (!spec.ok && !spec.yes && !spec.no && !spec.cancel) spec.ok = true;
  spec.margin = margin;
  spec.yes_caption = GetTxt(u"yes", u"Ja");
  spec.no_caption = GetTxt(u"no", u"Nein");
  spec.cancel_caption = GetTxt(u"cancel", u"Abbrechen");
  return spec;
}

WideString ShowDlgBox(std::u16string_view message, std::u16string_view spec_text,
                      std::u16string_view initial) {
  const DlgBoxSpec spec = ParseDlgBoxSpec(message, spec_text, initial);
  const zetgui::DlgBoxResult answer = zetgui::Messages()->ShowDlgBox(spec);
  // No and Cancel give the same answer as Escape, so a caller cannot tell them apart.
  if (answer.result != zetgui::mrOk && answer.result != zetgui::mrYes) return WideString(kEscape);
  bool has_input = false;
  for (const DlgBoxItem& item : spec.items) {
    has_input = has_input || item.kind == DlgBoxItem::Kind::kEdit ||
                item.kind == DlgBoxItem::Kind::kPassword;
  }
  // Without inputs there is no text to return, and an empty result would look like an input left
  // empty.
  if (!has_input) return u"ok";
  WideString joined;
  for (size_t i = 0; i < answer.texts.size(); ++i) {
    // The break goes between texts, not after the last: two empty inputs give one line break, a
    // single empty input gives an empty text.
    if (i > 0) joined += kLineBreak;
    joined += answer.texts[i];
  }
  return joined;
}

}  // namespace zetfw
