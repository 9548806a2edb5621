/*
 * Asks for a key in one or two masked boxes and keeps it only once it passes the checks. accept()
 * reads the boxes into locked temporaries, tests characters, emptiness and equality in that order,
 * and copies the key into key_ on success. done() then empties the boxes, and the destructor
 * zeroes key_, so a caller has to read key() while the dialog still exists.
 */
#include "ui/dialogs/key_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/user_prompt.h"
#include "platform/secure_zero.h"
#include "ui/dialogs/key_edit.h"

namespace tzo::ui {

namespace {

// The entry of a key box, normalised as the settings dialog does.
void takeEntry(CMyEdit* box, KeyField& entry) {
    QString text = box->text();
    entry = keyEntryFromText(text);
    wipeText(text);
    normalizeKeyEntry(entry);
}

}  // namespace

KeyDialog::KeyDialog(const QString& text, Entry entry, UserPrompt& prompt, QWidget* parent)
    : QDialog(parent), prompt_(prompt) {
    setWindowTitle(QStringLiteral("tzoEditor"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(text, this);
    layout->addWidget(text_);
    first_ = new CMyEdit(this);
    first_->setMasked(true);
    first_->setAccessibleName(QStringLiteral("暗号化鍵"));
    layout->addWidget(first_);
    if (entry == Entry::twice) {
        second_ = new CMyEdit(this);
        second_->setMasked(true);
        second_->setAccessibleName(QStringLiteral("暗号化鍵（確認）"));
        layout->addWidget(second_);
    }
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &KeyDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &KeyDialog::reject);
    layout->addWidget(buttons);
    first_->setFocus();
}

KeyDialog::~KeyDialog() {
    secureZero(key_->data(), key_->size());
}

void KeyDialog::accept() {
    LockedBox<KeyField> first;
    LockedBox<KeyField> second;
    takeEntry(first_, *first);
    // With a single box the same text is read twice, so the equality test below has nothing to
    // object to.
    takeEntry(second_ != nullptr ? second_ : first_, *second);
    const char* problem = nullptr;
    if (!checkKeyChars(*first) || !checkKeyChars(*second)) {
        problem = key_messages::kFileKeyForbidden;
    } else if (isEmptyKey(*first)) {
        problem = key_messages::kFileKeyEmpty;
    } else if (!sameKey(*first, *second)) {
        problem = key_messages::kFileKeyUnconfirmed;
    }
    if (problem != nullptr) {
        prompt_.showMessage(problem, MessageStyle::plain);
        // Leaving without QDialog::accept() keeps the dialog open, with what was typed still in
        // its boxes.
        return;
    }
    *key_ = *first;
    // key_ has to be set before this call, because it leads to done(), which empties the boxes.
    QDialog::accept();
}

// However the dialog ends, no key stays in its boxes.
void KeyDialog::done(int result) {
    for (CMyEdit* box : {first_, second_}) {
        // second_ stays null when the key is typed only once.
        if (box != nullptr) {
            box->clear();
        }
    }
    QDialog::done(result);
}

}  // namespace tzo::ui
