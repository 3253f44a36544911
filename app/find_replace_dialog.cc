/*
 * Builds one dialog that serves both searching and replacing, and turns its choices into
 * QTextDocument find flags. The constructor creates the widgets for both uses, and Open shows or
 * hides those that belong to the chosen use, so the dialog is meant to be shown through Open. The
 * search itself happens in the callbacks the owner assigns: each action button hands over the
 * texts and the flags as they stand at the click.
 */
#include "app/find_replace_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/gui/qt/qt_message_seam.h"

namespace zetapp {

TFindReplaceDialog::TFindReplaceDialog(QWidget* parent) : QDialog(parent) {
  setModal(false);
  auto* grid = new QGridLayout;
  auto* find_label = new QLabel(QStringLiteral("Suchen &nach:"), this);
  grid->addWidget(find_label, 0, 0);
  find_text_ = new QLineEdit(this);
  find_label->setBuddy(find_text_);
  grid->addWidget(find_text_, 0, 1);
  auto* replace_label = new QLabel(QStringLiteral("Ersetzen &durch:"), this);
  replace_label_ = replace_label;
  grid->addWidget(replace_label, 1, 0);
  replace_text_ = new QLineEdit(this);
  replace_label->setBuddy(replace_text_);
  grid->addWidget(replace_text_, 1, 1);
  whole_word_ = new QCheckBox(QStringLiteral("Nur &ganzes Wort suchen"), this);
  match_case_ = new QCheckBox(QStringLiteral("&Groß-/Kleinschreibung"), this);
  grid->addWidget(whole_word_, 2, 0, 1, 2);
  grid->addWidget(match_case_, 3, 0, 1, 2);
  auto* direction = new QGroupBox(QStringLiteral("Richtung"), this);
  direction_ = direction;
  auto* dir_layout = new QHBoxLayout(direction);
  up_ = new QRadioButton(QStringLiteral("Nach &oben"), direction);
  auto* down = new QRadioButton(QStringLiteral("Nach &unten"), direction);
  down->setChecked(true);
  dir_layout->addWidget(up_);
  dir_layout->addWidget(down);
  grid->addWidget(direction, 4, 0, 1, 2);

  auto* buttons = new QVBoxLayout;
  find_next_ = new QPushButton(QStringLiteral("&Weitersuchen"), this);
  find_next_->setDefault(true);
  replace_ = new QPushButton(QStringLiteral("&Ersetzen"), this);
  replace_all_ = new QPushButton(QStringLiteral("&Alle ersetzen"), this);
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  buttons->addWidget(find_next_);
  buttons->addWidget(replace_);
  buttons->addWidget(replace_all_);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // The callback is tested at the click, not here, so the owner may assign it after construction.
  // With an empty search text the click does nothing.
  connect(find_next_, &QPushButton::clicked, this, [this] {
    zetgui::Guarded([this] {
      if (OnFind && !find_text_->text().isEmpty()) OnFind(find_text_->text(), Flags());
    });
  });
  connect(replace_, &QPushButton::clicked, this, [this] {
    zetgui::Guarded([this] {
      if (OnReplace && !find_text_->text().isEmpty()) OnReplace(find_text_->text(), replace_text_->text(), Flags());
    });
  });
  connect(replace_all_, &QPushButton::clicked, this, [this] {
    zetgui::Guarded([this] {
      if (OnReplaceAll && !find_text_->text().isEmpty()) {
        OnReplaceAll(find_text_->text(), replace_text_->text(), Flags());
      }
    });
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);
}

// May be called while the dialog is already open: it then switches the use and comes to the front.
// The old search text is selected, so that typing replaces it.
void TFindReplaceDialog::Open(bool replace) {
  replacing_ = replace;
  setWindowTitle(replace ? QStringLiteral("Ersetzen") : QStringLiteral("Suchen"));
  replace_label_->setVisible(replace);
  replace_text_->setVisible(replace);
  replace_->setVisible(replace);
  replace_all_->setVisible(replace);
  direction_->setVisible(!replace);
  show();
  raise();
  find_text_->setFocus();
  find_text_->selectAll();
}

QTextDocument::FindFlags TFindReplaceDialog::Flags() const {
  QTextDocument::FindFlags flags;
  if (whole_word_->isChecked()) flags |= QTextDocument::FindWholeWords;
  if (match_case_->isChecked()) flags |= QTextDocument::FindCaseSensitively;
  // The direction group is hidden for replacing but keeps its state. Without the test of
  // replacing_, "Nach oben" chosen in an earlier search would still turn a replacement backwards.
  if (!replacing_ && up_->isChecked()) flags |= QTextDocument::FindBackward;
  return flags;
}

}  // namespace zetapp
