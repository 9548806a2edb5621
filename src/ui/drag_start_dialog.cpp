/*
 * Asks a yes/no question under two centred lines of text and returns the answer as a bool. A
 * caller replaces the default lines as needed and then calls ask(), which either consults an
 * installed responder or runs the dialog modally. The responder is shared by all instances, so one
 * installed earlier answers for later dialogs too.
 */
#include "ui/drag_start_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tzo::ui {

namespace {

// Each line holds at most this many characters.
constexpr int kLineLimit = 256;

// The function-local static is built on first use, so it is ready whatever the order of static
// initialization. It starts empty, which means the user is asked.
CDragApStart::Responder& responder() {
    static CDragApStart::Responder instance;
    return instance;
}

// A screen reader reads the line's own words as its name; what the line is
// for goes in the description, so that it never hides them.
QLabel* makeLine(const QString& text, const QString& role, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleDescription(role);
    return label;
}

}  // namespace

CDragApStart::CDragApStart(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("tzoEditor  ドラッグ＆ドロップにより起動しました。"));
    setModal(true);
    messageLabel_ = makeLine(QStringLiteral("ドラッグ＆ドロップ操作により起動しました。"),
                             QStringLiteral("起動の方法"), this);
    promptLabel_ = makeLine(QStringLiteral("暗号化処理を開始してよろしいですか？"),
                            QStringLiteral("処理の確認"), this);
    yesButton_ = new QPushButton(QStringLiteral("はい"), this);
    noButton_ = new QPushButton(QStringLiteral("いいえ"), this);
    yesButton_->setDefault(true);
    yesButton_->setAutoDefault(true);
    // Without auto-default this button does not become the default when focused, so Enter still
    // chooses "はい".
    noButton_->setAutoDefault(false);
    connect(yesButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(noButton_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yesButton_);
    buttons->addSpacing(fontMetrics().averageCharWidth() * 8);
    buttons->addWidget(noButton_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(messageLabel_);
    layout->addWidget(promptLabel_);
    layout->addLayout(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 80);
}

void CDragApStart::setMessageLine(const QString& text) {
    // Longer text is cut without notice, so messageLine() returns the shortened form: 300
    // characters come back as the first 256.
    messageLabel_->setText(text.left(kLineLimit));
}

void CDragApStart::setPromptLine(const QString& text) {
    promptLabel_->setText(text.left(kLineLimit));
}

QString CDragApStart::messageLine() const {
    return messageLabel_->text();
}

QString CDragApStart::promptLine() const {
    return promptLabel_->text();
}

bool CDragApStart::ask() {
    // With a responder set, exec() is not reached and no window opens from here; the responder can
    // read the lines through the dialog it receives.
    if (responder()) {
        return responder()(*this);
    }
    yesButton_->setFocus();
    return exec() == QDialog::Accepted;
}

void CDragApStart::setResponder(Responder answer) {
    // Passing an empty function removes the responder and brings the modal question back.
    responder() = std::move(answer);
}

}  // namespace tzo::ui
