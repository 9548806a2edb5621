#pragma once

#include <QWidget>

#include "formats/key_field.h"

class QLabel;
class QPushButton;

namespace tzo::ui {

class CMyEdit;

// What the window shows in place of a locked text: one line asking for the
// key, one masked key box (the settings dialog's, with its key rules) and
// OK. It holds no word of the text.
class LockScreen final : public QWidget {
    Q_OBJECT

  public:
    static constexpr const char* kPrompt = "ロック中です。暗号化鍵を入力して下さい。";

    explicit LockScreen(QWidget* parent = nullptr);

    // The key as typed, normalised as the key dialogs do; the box is
    // emptied, whatever the key turns out to be.
    void takeKey(KeyField& key);
    // While the text is still being put away, no key is taken yet.
    void setWaiting(bool waiting);
    void focusKeyBox();

    CMyEdit* keyBox() const { return keyBox_; }
    QPushButton* okButton() const { return ok_; }

  Q_SIGNALS:
    // OK, or Enter in the key box.
    void keyEntered();

  private:
    QLabel* prompt_;
    CMyEdit* keyBox_;
    QPushButton* ok_;
};

}  // namespace tzo::ui
