#pragma once

#include <QLineEdit>
#include <QString>

#include "formats/key_field.h"

class QMenu;

namespace tzo::ui {

// The key box of the settings dialog. It takes at most 32 bytes of CP932
// (a double-byte character counts two), never composes through an input
// method, masks its text with U+25CF (BLACK CIRCLE) unless the key is shown,
// and never hands its text to the clipboard or the selection; paste works.
class CMyEdit final : public QLineEdit {
    Q_OBJECT

  public:
    explicit CMyEdit(QWidget* parent = nullptr);

    void setMasked(bool masked);
    bool isMasked() const { return echoMode() != QLineEdit::Normal; }

    // Tells input methods that this box takes no composition.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // The context menu without copy and cut (for tests as well).
    QMenu* createKeyContextMenu();

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void keepInputMethodOff();
    void dropSelectionCopy();
};

// A key box's text as a key entry: its CP932 bytes, at most 32, zero-padded.
// A character that CP932 cannot represent becomes a byte no key may hold
// (0xFF), so that it is refused rather than silently turned into "?".
KeyField keyEntryFromText(const QString& text);

// A key entry read as a zero-terminated string of at most 32 bytes, as text.
QString textFromKeyEntry(const KeyField& entry);

// Bytes the text takes in a key entry.
int keyTextBytes(const QString& text);

// Overwrites the characters of a string that held a key.
void wipeText(QString& text);

}  // namespace tzo::ui
