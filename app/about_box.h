// TAboutBox: the about box ("Info"): the program's title and version with
// its build date, the maker's address, home page and shop, a rights notice,
// OK and "&Support". Clicking the logo, the address or the home page opens
// the home page; the shop line opens the shop, "&Support" the support page
// (through ShellOpen, so tests record instead of opening).
//
// Use from the program (created once, reused): about.exec();
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QPointer>

#include <string_view>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zetapp {

inline constexpr std::u16string_view kMakerHome = u"https://www.morvath.de/";
inline constexpr std::u16string_view kMakerShop = u"https://www.morvath.de/shop/";
inline constexpr std::u16string_view kMakerSupport = u"https://www.morvath.de/support/";

class TAboutBox : public QDialog {
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  // Shows the box modally, centred on `owner` (the program passes its main
  // window); without one, on the window it belongs to or, without a parent,
  // on the active window (none without a window manager that activates it).
  int exec(QWidget* owner);
  int exec() override { return exec(nullptr); }

  QLabel* ProgramLabel() const { return program_; }
  QLabel* VersionLabel() const { return version_; }
  QLabel* HomeLabel() const { return home_; }
  QLabel* ShopLabel() const { return shop_; }
  QLabel* Logo() const { return logo_; }
  QLabel* Contact(int i) const { return contact_[i]; }
  QPlainTextEdit* Memo() const { return memo_; }
  QPushButton* SupportButton() const { return support_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* program_;
  QLabel* version_;
  QLabel* notice_;
  QLabel* contact_[4];
  QLabel* home_;
  QLabel* shop_;
  QLabel* logo_;
  QPlainTextEdit* memo_;
  QPushButton* support_;
  QPointer<QWidget> owner_;  // the window it is centred on, while shown
};

}  // namespace zetapp
