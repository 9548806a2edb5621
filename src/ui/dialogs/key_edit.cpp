/*
 * Converts the text of a key box to and from a fixed-size key entry, and provides the line edit it
 * is typed into. The validator's byte count and keyEntryFromText() share one walk over the
 * characters, so a text the validator admits also fits the entry. The widget switches input
 * methods off again wherever Qt may have turned them on, and clears the selection buffer after key
 * and mouse events that can select text.
 */
#include "ui/dialogs/key_edit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>
#include <QValidator>

#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/secure_zero.h"

namespace tzo::ui {

namespace {

constexpr std::uint8_t kRefusedByte = 0xFF;  // not a CP932 byte, never a key character
constexpr char16_t kMaskCharacter = 0x25CF;  // BLACK CIRCLE

// Calls `take` with the CP932 bytes of each character of `text`; a character
// without a CP932 form gives kRefusedByte.
template <typename Take>
void forEachKeyByte(const QString& text, Take take) {
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    const auto size = static_cast<std::size_t>(text.size());
    for (std::size_t i = 0; i < size;) {
        // A surrogate pair is one character and is converted as a whole; an unpaired half is
        // passed on alone.
        const bool pair =
            QChar::isHighSurrogate(units[i]) && i + 1 < size && QChar::isLowSurrogate(units[i + 1]);
        const std::size_t length = pair ? 2 : 1;
        bool usedDefault = false;
        std::string bytes = wideToAnsi(std::u16string_view(units + i, length), &usedDefault);
        if (usedDefault || bytes.empty()) {
            take(kRefusedByte);
        } else {
            // A character may give more than one byte: "aあ" calls take three times, with 0x61,
            // 0x82 and 0xA0.
            for (char b : bytes) {
                take(static_cast<std::uint8_t>(b));
            }
        }
        // The bytes may belong to a key, so they are zeroed before the string gives up its memory.
        secureZero(bytes.data(), bytes.size());
        i += length;
    }
}

// Refuses an edit that would leave more than 32 bytes in the box.
class KeyByteLimit final : public QValidator {
  public:
    using QValidator::QValidator;
    // Invalid makes the line edit undo a typed or pasted change. With 31 bytes in the box, another
    // ASCII letter fits, while a double-byte character would make 33 and is refused.
    State validate(QString& input, int& /*pos*/) const override {
        return keyTextBytes(input) <= static_cast<int>(KeyField{}.size()) ? Acceptable : Invalid;
    }
};

class KeyBoxStyle final : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return kMaskCharacter;
        }
        // A style may show the newest character in clear for a moment; a delay of 0 masks it at
        // once.
        if (hint == SH_LineEdit_PasswordMaskDelay) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

KeyField keyEntryFromText(const QString& text) {
    KeyField entry{};
    std::size_t n = 0;
    forEachKeyByte(text, [&](std::uint8_t b) {
        // Bytes beyond the end of the entry are dropped; a shorter text leaves the zeros of the
        // initialiser behind it.
        if (n < entry.size()) {
            entry[n++] = b;
        }
    });
    return entry;
}

QString textFromKeyEntry(const KeyField& entry) {
    std::size_t length = 0;
    // A full entry has no terminating zero, so its size has to end the scan as well.
    while (length < entry.size() && entry[length] != 0) {
        ++length;
    }
    std::u16string wide =
        ansiToWide(std::string_view(reinterpret_cast<const char*>(entry.data()), length));
    QString text = QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
    secureZero(wide.data(), wide.size() * sizeof(char16_t));
    return text;
}

int keyTextBytes(const QString& text) {
    int bytes = 0;
    forEachKeyByte(text, [&](std::uint8_t) { ++bytes; });
    return bytes;
}

void wipeText(QString& text) {
    // fill() comes first because clear() alone would let go of the buffer without overwriting it.
    text.fill(QChar(u'\0'));
    text.clear();
}

CMyEdit::CMyEdit(QWidget* parent) : QLineEdit(parent) {
    auto* style = new KeyBoxStyle;
    // setStyle() does not take ownership; the parent makes the style go away together with the
    // box.
    style->setParent(this);
    setStyle(style);
    // This limit counts UTF-16 units, not bytes: 32 double-byte characters pass it but take 64
    // bytes, which the validator refuses.
    setMaxLength(static_cast<int>(KeyField{}.size()));
    setValidator(new KeyByteLimit(this));
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                        Qt::ImhPreferLatin);
    // Selected text could otherwise be dragged out of the box.
    setDragEnabled(false);
    keepInputMethodOff();
}

void CMyEdit::setMasked(bool masked) {
    setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    // Changing the echo mode turns input methods back on for clear text.
    keepInputMethodOff();
}

void CMyEdit::keepInputMethodOff() {
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // The input method talks to the focused widget, so an unfocused box has nothing to reset;
    // focusInEvent() repeats the switch-off later.
    if (hasFocus()) {
        QGuiApplication::inputMethod()->reset();
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    }
}

void CMyEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    keepInputMethodOff();
}

void CMyEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Text that an input method delivers all the same is dropped here, since the base class never
    // sees it.
    event->ignore();
}

QVariant CMyEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnabled) {
        return false;
    }
    return QLineEdit::inputMethodQuery(query);
}

void CMyEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        // Accepting the event without acting on it also keeps the shortcut from travelling on to
        // the parent.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
    // Keys such as Shift with an arrow select text too, so the buffer is looked at after every key
    // passed on.
    dropSelectionCopy();
}

void CMyEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    dropSelectionCopy();
}

void CMyEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    dropSelectionCopy();
}

// Selecting clear text puts it into the desktop's selection buffer (middle
// click pastes it elsewhere): take it back out.
void CMyEdit::dropSelectionCopy() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A selection owned by another program is left alone.
    if (clipboard->supportsSelection() && clipboard->ownsSelection()) {
        clipboard->clear(QClipboard::Selection);
    }
}

// The standard menu of a line edit without copy and cut, in the words of
// Qt's own translation.
QMenu* CMyEdit::createKeyContextMenu() {
    auto* menu = new QMenu(this);
    auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto slot) {
        QAction* action = menu->addAction(QCoreApplication::translate("QLineEdit", text));
        action->setShortcut(key);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    const bool editable = !isReadOnly();
    add("&Undo", QKeySequence::Undo, editable && isUndoAvailable(), &QLineEdit::undo);
    add("&Redo", QKeySequence::Redo, editable && isRedoAvailable(), &QLineEdit::redo);
    menu->addSeparator();
    add("&Paste", QKeySequence::Paste, editable && !QGuiApplication::clipboard()->text().isEmpty(),
        &QLineEdit::paste);
    add("Delete", QKeySequence::UnknownKey, editable && hasSelectedText(), &QLineEdit::del);
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, !text().isEmpty(), &QLineEdit::selectAll);
    return menu;
}

void CMyEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createKeyContextMenu();
    // popup() returns at once while the menu is still open, so the menu has to delete itself when
    // it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace tzo::ui
