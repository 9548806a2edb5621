#pragma once

#include <QDialog>

#include "formats/key_field.h"
#include "platform/locked_memory.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tzo {
class CtzoEditorDoc;
class UserPrompt;
}  // namespace tzo

namespace tzo::ui {

class CMyEdit;

// The two entries of one key as CP932 bytes in the key-field form, whether
// they are shown in clear and whether they agree.
struct KeyEntryPair {
    KeyField first{};
    KeyField second{};
    bool shown = false;
    bool matching = true;
};

struct DialogSettings {
    int mode = 0;
    int method = 0;
    KeyEntryPair fileKeyPair;
    KeyEntryPair settingsKeyPair;
};

// The encryption settings dialog: operating mode, encryption method, the
// file key and the settings-file key, each typed twice. OK checks the keys
// and stores everything into the document's working settings; nothing is
// written to disk before the program ends.
class CSetDialog final : public QDialog {
    Q_OBJECT

  public:
    enum class Pair { file, settings };
    enum class KeyBox { fileFirst, fileSecond, settingsFirst, settingsSecond };

    explicit CSetDialog(UserPrompt& prompt, QWidget* parent = nullptr);
    ~CSetDialog() override;

    // Fills the dialog from the document's working settings and shows it
    // modally. Without a document the boxes stay empty and OK stores nothing.
    int run(CtzoEditorDoc* document);
    // Fills the dialog without showing it.
    void fill(CtzoEditorDoc* document);

    // The controls, for the editor's tests.
    QRadioButton* modeButton(int mode) const;
    QRadioButton* methodButton(int method) const;
    CMyEdit* keyBox(KeyBox box) const;
    QCheckBox* showBox(Pair pair) const;
    QLabel* matchLabel(Pair pair) const;
    QLabel* mismatchLabel(Pair pair) const;
    QCheckBox* notStoredBox() const { return notStored_; }
    QSpinBox* autoLockBox() const { return autoLock_; }
    QSpinBox* clipboardSecondsBox() const { return clipboardSeconds_; }
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

  Q_SIGNALS:
    // OK has stored new settings: the status bar follows at once.
    void settingsStored();

  public Q_SLOTS:
    void accept() override;
    void done(int result) override;

  private:
    struct PairControls {
        CMyEdit* first = nullptr;
        CMyEdit* second = nullptr;
        QCheckBox* show = nullptr;
        QLabel* match = nullptr;
        QLabel* mismatch = nullptr;
    };

    void createControls();
    QGroupBox* createModeGroup();
    QGroupBox* createMethodGroup();
    QGroupBox* createKeyGroup(Pair pair, const QString& title);
    QLayout* createTimeRows();
    QLayout* createButtonRow();
    void setTabOrderOfControls();

    void showValues();
    void takeBoxText(KeyBox box);
    void updateMatchLabels();
    void toggleDisplay(Pair pair);
    void restoreDefaults();
    bool checkEntries();
    void clearKeys();

    KeyEntryPair& entries(Pair pair);
    PairControls& controls(Pair pair);
    const PairControls& controls(Pair pair) const;

    UserPrompt& prompt_;
    CtzoEditorDoc* document_ = nullptr;
    // The key entries live in locked memory.
    LockedBox<DialogSettings> lockedCurrent_;
    LockedBox<DialogSettings> lockedDefaults_;
    DialogSettings& current_ = *lockedCurrent_;
    DialogSettings& defaultSettings_ = *lockedDefaults_;

    QButtonGroup* modeButtons_ = nullptr;
    QButtonGroup* methodButtons_ = nullptr;
    PairControls fileControls_;
    PairControls settingsControls_;
    QCheckBox* notStored_ = nullptr;
    // Kept in the window profile, not in the settings file.
    QSpinBox* autoLock_ = nullptr;
    // Kept in the profile, not in the settings file.
    QSpinBox* clipboardSeconds_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Trailing spaces of an entry whose last byte is a space become zero bytes;
// other entries stay as they are. Applied to stored keys before they are
// shown, so that padding does not appear in the boxes.
void stripKeyPadding(KeyField& entry);

}  // namespace tzo::ui
