#pragma once

#include <QDialog>

#include "document/user_prompt.h"
#include "formats/key_field.h"
#include "platform/locked_memory.h"

class QLabel;
class QPushButton;

namespace tzo::ui {

class CMyEdit;

// The problems a typed file key can have, in the words of the settings
// dialog.
namespace key_messages {
constexpr const char* kFileKeyForbidden =
    "ファイルの暗号化鍵に使えない文字が含まれています。\n"
    "スペース以外の半角英数字と記号文字だけを使用して下さい。";
constexpr const char* kFileKeyEmpty =
    "ファイルの暗号化鍵が空です。\nスペース以外の半角英数字と記号文字だけを使用して\n"
    "作成して下さい。";
constexpr const char* kFileKeyUnconfirmed =
    "ファイルの暗号化鍵の確認が出来ません。\n２回とも一致した鍵を設定して下さい。";
}  // namespace key_messages

// Asks for one key: a line of text, a masked key box (a second one when the
// key must be typed twice), OK and キャンセル. OK checks the entry by the key
// rules of the settings dialog and says what is wrong through `prompt`;
// the dialog stays open until the key is acceptable or cancelled.
class KeyDialog final : public QDialog {
    Q_OBJECT

  public:
    using Entry = KeyEntry;

    KeyDialog(const QString& text, Entry entry, UserPrompt& prompt, QWidget* parent = nullptr);
    ~KeyDialog() override;

    // The accepted key in key-field form; zeros before OK.
    const KeyField& key() const { return *key_; }

    CMyEdit* keyBox() const { return first_; }
    CMyEdit* confirmBox() const { return second_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

  public Q_SLOTS:
    void accept() override;
    void done(int result) override;

  private:
    UserPrompt& prompt_;
    LockedBox<KeyField> key_;
    QLabel* text_ = nullptr;
    CMyEdit* first_ = nullptr;
    CMyEdit* second_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace tzo::ui
