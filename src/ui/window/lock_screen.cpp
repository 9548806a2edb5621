/*
 * Builds the page that asks for the key and hands the typed key over on request. The OK button and
 * Enter both lead to keyEntered(), which carries no key; takeKey() then fetches it and empties the
 * box. The enabled state of the OK button is the one record of whether the page is waiting.
 */
#include "ui/window/lock_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs/key_edit.h"

namespace tzo::ui {

namespace {

// Wide enough for 32 characters of the key box's font.
constexpr int kKeyBoxWidth = 360;

}  // namespace

LockScreen::LockScreen(QWidget* parent)
    : QWidget(parent),
      prompt_(new QLabel(QString::fromUtf8(kPrompt), this)),
      keyBox_(new CMyEdit(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)) {
    setObjectName(QStringLiteral("lockScreen"));
    keyBox_->setMasked(true);
    keyBox_->setAccessibleName(QStringLiteral("暗号化鍵"));
    keyBox_->setMinimumWidth(kKeyBoxWidth);
    prompt_->setBuddy(keyBox_);
    ok_->setDefault(true);

    auto* row = new QHBoxLayout;
    // Stretches on both sides of the row, and above and below in the column, keep the controls
    // centred at any window size.
    row->addStretch();
    row->addWidget(keyBox_);
    row->addWidget(ok_);
    row->addStretch();
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    column->addWidget(prompt_, 0, Qt::AlignHCenter);
    column->addLayout(row);
    column->addStretch();

    connect(ok_, &QPushButton::clicked, this, &LockScreen::keyEntered);
    connect(keyBox_, &QLineEdit::returnPressed, this, [this] {
        // Enter reaches this slot without passing through the button, so the waiting state has to
        // be checked here as well.
        if (ok_->isEnabled()) {
            Q_EMIT keyEntered();
        }
    });
}

void LockScreen::takeKey(KeyField& key) {
    QString text = keyBox_->text();
    key = keyEntryFromText(text);
    // The local copy is wiped as soon as the key has been made from it.
    wipeText(text);
    // Setting the text, unlike clear(), also empties the box's undo history.
    keyBox_->setText(QString());
    normalizeKeyEntry(key);
}

void LockScreen::setWaiting(bool waiting) {
    ok_->setEnabled(!waiting);
}

void LockScreen::focusKeyBox() {
    keyBox_->setFocus();
}

}  // namespace tzo::ui
