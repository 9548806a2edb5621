#include "ui/window/status_panes.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "platform/lock_keys.h"
#include "ui/window/caret_indicator.h"

namespace tzo::ui {

namespace {

// Room around a pane's widest text, for its frame.
constexpr int kPanePadding = 8;

void setPaneText(QLabel* pane, const QString& text) {
    if (pane->text() != text) {
        pane->setText(text);
        pane->setAccessibleDescription(text);
    }
}

}  // namespace

StatusPanes::StatusPanes(QStatusBar* bar)
    : QObject(bar),
      bar_(bar),
      // Only an X server tells the lock states; elsewhere the panes stay empty.
      lockKeysReadable_(QGuiApplication::platformName() == QLatin1String("xcb")) {
    message_ = new QLabel(bar);
    message_->setAccessibleName(QStringLiteral("メッセージ"));
    bar->addWidget(message_, 1);
    fileProgress_ = new QProgressBar(bar);
    fileProgress_->setRange(0, 100);
    fileProgress_->setAccessibleName(QStringLiteral("読み込みと保存の進み具合"));
    // Wide enough for its longest text, so that a crowded status bar (the
    // stop button beside it) never squeezes the words out of it.
    const int textWidth =
        fileProgress_->fontMetrics().horizontalAdvance(QStringLiteral("読み込み中 100%"));
    fileProgress_->setMinimumWidth(textWidth + 24);
    fileProgress_->setMaximumWidth(textWidth * 2);
    bar->addWidget(fileProgress_);
    fileProgress_->hide();
    stop_ = new QPushButton(QStringLiteral("中止"), bar);
    stop_->setAccessibleDescription(QStringLiteral("ファイルの読み込みを中止します"));
    // The caret stays in the text; the button is for the mouse, Escape does
    // the same from the keyboard.
    stop_->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(stop_);
    stop_->hide();
    connect(stop_, &QPushButton::clicked, this, &StatusPanes::stopRequested);
    blank_ = addIndicator(QStringLiteral(" "), QStringLiteral("空き"));
    blank_->setEnabled(false);
    caret_ = addIndicator(caretPanePrototype(), QStringLiteral("カーソル位置"));
    lineBreaks_ = addIndicator(QStringLiteral("CRLF"), QStringLiteral("改行コード"));
    caps_ = addIndicator(QStringLiteral("CAP"), QStringLiteral("Caps Lock"));
    num_ = addIndicator(QStringLiteral("NUM"), QStringLiteral("Num Lock"));
    scroll_ = addIndicator(QStringLiteral("SCRL"), QStringLiteral("Scroll Lock"));
}

void StatusPanes::showLineBreaks(const QString& text) {
    setPaneText(lineBreaks_, text);
}

QLabel* StatusPanes::addIndicator(const QString& prototype, const QString& accessibleName) {
    auto* pane = new QLabel(bar_);
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(prototype) + kPanePadding);
    pane->setAccessibleName(accessibleName);
    bar_->addPermanentWidget(pane);
    return pane;
}

QString StatusPanes::modeText(OperatingMode mode) {
    return isAllFilesMode(mode) ? QStringLiteral(
                                      "レディ：テキスト編集モードが【無効】です。"
                                      "全てのファイルの暗号化、復号化を行います。")
                                : QStringLiteral("レディ：テキスト編集モードが【有効】です。");
}

void StatusPanes::showMode(OperatingMode mode) {
    setPaneText(message_, modeText(mode));
}

void StatusPanes::showCaret(const CaretPosition& position) {
    const QString text = caretPaneText(position);
    if (text == caret_->text()) {
        return;
    }
    setPaneText(caret_, text);
    // Wider for a long text, so that no digit is cut off.
    caret_->setMinimumWidth(caret_->fontMetrics().horizontalAdvance(caretPanePrototype(position)) +
                            kPanePadding);
}

void StatusPanes::refreshLockKeys() {
    if (!lockKeysReadable_) {
        return;
    }
    const std::optional<LockKeyStates> states = readX11LockKeyStates();
    if (!states) {
        lockKeysReadable_ = false;
        return;
    }
    setPaneText(caps_, states->capsLock ? QStringLiteral("CAP") : QString());
    setPaneText(num_, states->numLock ? QStringLiteral("NUM") : QString());
    setPaneText(scroll_, states->scrollLock ? QStringLiteral("SCRL") : QString());
}

void StatusPanes::showFileProgress(const QString& format, int percent, bool stoppable) {
    fileProgress_->setFormat(format);
    fileProgress_->setValue(percent);
    fileProgress_->show();
    stop_->setVisible(stoppable);
}

void StatusPanes::hideFileProgress() {
    stop_->hide();
    fileProgress_->hide();
    fileProgress_->reset();
}

}  // namespace tzo::ui
