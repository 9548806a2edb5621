/*
 * Builds the controls for one of two kinds of dialog and turns button presses into the requested()
 * signal. The kind is fixed at construction and decides which controls exist: the replacement box
 * and its two buttons, or the direction buttons. Pointers to the others stay null, and the code
 * that reads them allows for that. A receiver of the signal reads the texts and options back
 * through the getters, which take them directly from the controls.
 */
#include "ui/dialogs/find_replace.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tzo::ui {

FindReplaceDialog::FindReplaceDialog(Kind kind, QWidget* owner) : QDialog(owner), kind_(kind) {
    // The dialog has to be created with new, and a plain pointer to it must not be used after it
    // has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(kind == Kind::find ? QStringLiteral("検索") : QStringLiteral("置換"));
    createControls();
    // Needed once by hand: the search box starts empty and has sent no change signal yet, so the
    // buttons would start out enabled.
    updateButtons();
}

QString FindReplaceDialog::findWhat() const {
    return findWhat_->text();
}

QString FindReplaceDialog::replaceWith() const {
    return replaceWith_ != nullptr ? replaceWith_->text() : QString();
}

SearchOptions FindReplaceDialog::options() const {
    SearchOptions options;
    // Without direction buttons, as in the replace dialog, the search goes down.
    options.searchDown = down_ == nullptr || down_->isChecked();
    options.matchCase = matchCase_->isChecked();
    options.wholeWord = wholeWord_->isChecked();
    return options;
}

bool FindReplaceDialog::usesRegex() const {
    return regex_->isChecked();
}

void FindReplaceDialog::setUsesRegex(bool regex) {
    regex_->setChecked(regex);
}

void FindReplaceDialog::createControls() {
    auto* left = new QVBoxLayout;
    // The rows are created before the tab order is set, because setTabOrder() needs the widgets to
    // exist.
    left->addLayout(createTextRows());
    left->addLayout(createOptionRows());
    left->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(createButtonColumn());
    // Tab leads from the search text to the replacement text, or to the first check box where
    // there is none. The casts give both branches one common pointer type.
    setTabOrder(findWhat_, replaceWith_ != nullptr ? static_cast<QWidget*>(replaceWith_)
                                                   : static_cast<QWidget*>(wholeWord_));
    findWhat_->setFocus();
}

QLayout* FindReplaceDialog::createTextRows() {
    auto* form = new QFormLayout;
    findWhat_ = new QLineEdit(this);
    // The box itself enforces the limit, so pasted text is cut as well.
    findWhat_->setMaxLength(kMaxTextLength);
    findWhat_->setAccessibleName(QStringLiteral("検索する文字列"));
    form->addRow(QStringLiteral("検索する文字列(&N):"), findWhat_);
    // Each change, typed or set by code, updates the buttons, so they follow the text without
    // further calls.
    connect(findWhat_, &QLineEdit::textChanged, this, &FindReplaceDialog::updateButtons);
    if (kind_ == Kind::replace) {
        replaceWith_ = new QLineEdit(this);
        replaceWith_->setMaxLength(kMaxTextLength);
        replaceWith_->setAccessibleName(QStringLiteral("置換後の文字列"));
        form->addRow(QStringLiteral("置換後の文字列(&P):"), replaceWith_);
    }
    return form;
}

QLayout* FindReplaceDialog::createOptionRows() {
    auto* checks = new QVBoxLayout;
    wholeWord_ = new QCheckBox(QStringLiteral("単語単位で探す(&W)"), this);
    matchCase_ = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"), this);
    regex_ = new QCheckBox(QStringLiteral("正規表現(&E)"), this);
    regex_->setToolTip(
        QStringLiteral("検索する文字列を Perl 互換の正規表現として扱います。\\n は改行に一致し、"
                       "置換後の文字列の \\1～\\9 はかっこで囲んだ部分に置き換わります。"));
    checks->addWidget(wholeWord_);
    checks->addWidget(matchCase_);
    checks->addWidget(regex_);
    auto* row = new QHBoxLayout;
    row->addLayout(checks);
    if (kind_ == Kind::find) {
        auto* direction = new QGroupBox(QStringLiteral("方向"), this);
        // Sharing the group box as parent makes the two buttons exclude each other. One is checked
        // from the start, so a direction is set at any time.
        up_ = new QRadioButton(QStringLiteral("上へ(&U)"), direction);
        down_ = new QRadioButton(QStringLiteral("下へ(&D)"), direction);
        down_->setChecked(true);
        auto* buttons = new QHBoxLayout(direction);
        buttons->addWidget(up_);
        buttons->addWidget(down_);
        row->addWidget(direction);
    }
    return row;
}

QLayout* FindReplaceDialog::createButtonColumn() {
    auto* column = new QVBoxLayout;
    auto addButton = [&](const QString& text, Request request) {
        auto* button = new QPushButton(text, this);
        // The inner lambda copies the request because it lives as long as the button, while
        // addButton and its arguments are gone when this function returns.
        connect(button, &QPushButton::clicked, this,
                [this, request] { Q_EMIT requested(request); });
        column->addWidget(button);
        return button;
    };
    findNext_ = addButton(QStringLiteral("次を検索(&F)"), Request::findNext);
    // Enter in a text box starts the search through the default button.
    findNext_->setDefault(true);
    if (kind_ == Kind::replace) {
        replace_ = addButton(QStringLiteral("置換して次に(&R)"), Request::replace);
        replaceAll_ = addButton(QStringLiteral("すべて置換(&A)"), Request::replaceAll);
    }
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    // Goes through close() so that the dialog is also deleted.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);
    column->addWidget(cancel_);
    column->addStretch();
    return column;
}

// Like a desktop's standard dialogs: nothing to search for, nothing to press.
void FindReplaceDialog::updateButtons() {
    // Only an empty text counts as nothing: a single space can be searched for. The cancel button
    // is not in the list and stays usable.
    const bool haveText = !findWhat_->text().isEmpty();
    for (QPushButton* button : {findNext_, replace_, replaceAll_}) {
        // In the find dialog both replace buttons are null.
        if (button != nullptr) {
            button->setEnabled(haveText);
        }
    }
}

}  // namespace tzo::ui
