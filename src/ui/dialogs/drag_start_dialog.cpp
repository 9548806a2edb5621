/*
 * Asks a yes or no question about a batch of files, with up to three blocks of text above the
 * buttons. The caller sets the lines first and then calls ask(), which returns the answer. A
 * responder, shared by all instances of the dialog, can answer instead, in which case nothing is
 * shown. The list of existing files is built as one multi-line text in a label that stays hidden
 * while the list is empty.
 */
#include "ui/dialogs/drag_start_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "document/display_name.h"
#include "platform/file_io.h"

namespace tzo::ui {

namespace {

// Each line holds at most this many characters.
constexpr int kLineLimit = 256;
// How many of the existing files are named; the rest are counted.
constexpr std::size_t kExistingNamed = 5;
// Names longer than this lose their middle, so the dialog stays on screen.
constexpr int kNameLimit = 60;

// Held in a function so that it is created at first use. An empty function means that the user is
// asked.
CDragApStart::Responder& responder() {
    static CDragApStart::Responder instance;
    return instance;
}

// A screen reader reads the line's own words as its name; what the line is
// for goes in the description, so that it never hides them.
QLabel* makeLine(const QString& text, const QString& role, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    // File names can contain characters that look like markup; plain text shows them as they are.
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleDescription(role);
    return label;
}

QString shortName(const std::string& path) {
    QString name = QString::fromUtf8(displayName(fileName(path)));
    if (name.size() > kNameLimit) {
        // Each side keeps (60 - 1) / 2 = 29 characters, so a name of 61 becomes 29 + 1 + 29 = 59
        // long. A name of exactly 60 is left whole.
        const int side = (kNameLimit - 1) / 2;
        name = name.left(side) + QChar(u'…') + name.right(side);
    }
    return name;
}

QString existingText(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return {};
    }
    QStringList lines{QStringLiteral("既にあるファイル（%1個）を上書きします：").arg(paths.size())};
    // Seven paths give the heading with the full count, five names and a last line counting the
    // other 2. With five or fewer that last line is left out.
    for (std::size_t i = 0; i < paths.size() && i < kExistingNamed; ++i) {
        lines << shortName(paths[i]);
    }
    if (paths.size() > kExistingNamed) {
        lines << QStringLiteral("ほか%1個").arg(paths.size() - kExistingNamed);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

CDragApStart::CDragApStart(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("tzoEditor  ドラッグ＆ドロップにより起動しました。"));
    setModal(true);
    messageLabel_ = makeLine(QStringLiteral("ドラッグ＆ドロップ操作により起動しました。"),
                             QStringLiteral("起動の方法"), this);
    // No accessible name: a screen reader is to read the names themselves.
    existingLabel_ = new QLabel(this);
    existingLabel_->setAlignment(Qt::AlignCenter);
    existingLabel_->setTextFormat(Qt::PlainText);
    existingLabel_->hide();
    promptLabel_ = makeLine(QStringLiteral("暗号化処理を開始してよろしいですか？"),
                            QStringLiteral("処理の確認"), this);
    yesButton_ = new QPushButton(QStringLiteral("はい"), this);
    noButton_ = new QPushButton(QStringLiteral("いいえ"), this);
    yesButton_->setDefault(true);
    yesButton_->setAutoDefault(true);
    // Without auto-default this button does not take over the default role when it gets the focus,
    // so Enter stays with "はい"; Space presses the focused button.
    noButton_->setAutoDefault(false);
    connect(yesButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(noButton_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yesButton_);
    // Measured in character widths, like the minimum width below, so that both grow with the font.
    buttons->addSpacing(fontMetrics().averageCharWidth() * 8);
    buttons->addWidget(noButton_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(messageLabel_);
    layout->addWidget(existingLabel_);
    layout->addWidget(promptLabel_);
    layout->addLayout(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 80);
}

void CDragApStart::setMessageLine(const QString& text) {
    // Longer text is cut without a mark.
    messageLabel_->setText(text.left(kLineLimit));
}

void CDragApStart::setPromptLine(const QString& text) {
    promptLabel_->setText(text.left(kLineLimit));
}

void CDragApStart::setExistingOutputs(const std::vector<std::string>& paths) {
    // Text and visibility are set together, so a later call with an empty list clears the names of
    // an earlier one.
    existingLabel_->setText(existingText(paths));
    existingLabel_->setVisible(!paths.empty());
}

QString CDragApStart::existingLines() const {
    return existingLabel_->text();
}

QString CDragApStart::messageLine() const {
    return messageLabel_->text();
}

QString CDragApStart::promptLine() const {
    return promptLabel_->text();
}

bool CDragApStart::ask() {
    // The responder gets the dialog as prepared, so it can read the lines before it answers.
    if (responder()) {
        return responder()(*this);
    }
    yesButton_->setFocus();
    // Closing the window or pressing Escape rejects the dialog, which makes the result false.
    return exec() == QDialog::Accepted;
}

void CDragApStart::setResponder(Responder answer) {
    responder() = std::move(answer);
}

}  // namespace tzo::ui
