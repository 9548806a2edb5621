/*
 * Drives the settings dialog with key presses and clicks and checks what it shows, which message
 * it gives and what it stores. `init` builds a document over a temporary folder, a scripted prompt
 * that records messages, and the dialog; `open` then fills the dialog from the document and shows
 * it. Settings prepared by a test must therefore be in place before `open`. OK carries keys, mode,
 * method and show flags to the document in memory, while the seconds until the clipboard is
 * cleared go to the profile.
 */
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>

#include <memory>

#include "document/factory_key.h"
#include "document/tzo_editor_doc.h"
#include "support/scripted_prompt.h"
#include "ui/dialogs/key_edit.h"
#include "ui/dialogs/set_dialog.h"
#include "ui/profile/profile.h"
#include "ui/window/secret_clipboard.h"
#include "ui_test_env.h"

using tzo::KeyField;
using tzo::ui::CMyEdit;
using tzo::ui::CSetDialog;
using Box = tzo::ui::CSetDialog::KeyBox;
using Pair = tzo::ui::CSetDialog::Pair;
using tzo::ui::SecretClipboard;

namespace {

// Marks a column of the edge-case table whose box keeps what the dialog
// showed when it opened (the factory key).
const QString kKeep = QStringLiteral("<keep>");

// Takes the whole field, trailing zeros included, so a comparison also notices bytes left behind
// the end of a shorter key.
QByteArray bytesOf(const KeyField& key) {
    return QByteArray(reinterpret_cast<const char*>(key.data()),
                      static_cast<qsizetype>(key.size()));
}

// A key field holding `text` (Latin-1 or CP932 bytes) zero-padded to 32.
QByteArray field(const QByteArray& text) {
    // For example, "abc" becomes 3 bytes of text and 29 zeros.
    QByteArray out = text;
    out.resize(32, '\0');
    return out;
}

// Types text into a box the way a keyboard does, one character at a time;
// characters outside Latin-1 arrive as key events carrying their text.
void type(QWidget* box, const QString& text) {
    // `sendEvent` delivers at once, so the box's text and whatever follows its changes are up to
    // date when this returns. Presses without releases are enough, since a line edit inserts on
    // the press.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
}

// Empties the box by keyboard before typing, so an empty `text` leaves it empty. The characters
// arrive one by one, which lets the box's length limit act on each of them.
void retype(CMyEdit* box, const QString& text) {
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    type(box, text);
}

}  // namespace

// Each test function and data row gets a new document, prompt and dialog; the profile is the state
// that carries over, and `init` resets the key used here.
class SetDialogTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void cleanup();
    void okChecksAndStoresTheKeys_data();
    void okChecksAndStoresTheKeys();
    void liveLabelsFollowEveryKeystroke();
    void keysAreMaskedWithBlackCircleUntilShown();
    void choosingAModeKeepsTypedKeys();
    void restoreDefaultsThenCancelChangesNothing();
    void restoreDefaultsThenOkStoresTheDefaults();
    void unknownModeValueChecksNoButtonAndSurvivesOk();
    void storedPaddingIsNotShownInTheBoxes();
    void boxTakesAtMost32BytesOfCp932();
    void keyBoxRefusesInputMethodComposition();
    void keyBoxOffersNoCopyOrCut();
    void okStoresInMemoryOnlyAndRefreshesStatus();
    void clipboardTimeComesFromAndGoesToTheProfile_data();
    void clipboardTimeComesFromAndGoesToTheProfile();

  private:
    // Returns a copy, so a value taken before an action can be compared with the settings after
    // it.
    tzo::WorkingSettings settings() const { return doc_->settings(); }
    void open();

    // Declared in the order of dependence: the document's settings file lies in the folder, and
    // the document and the dialog both use the prompt.
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<tzo::test::ScriptedPrompt> prompt_;
    std::unique_ptr<tzo::CtzoEditorDoc> doc_;
    std::unique_ptr<CSetDialog> dialog_;
};

// The temporary folder keeps the tests on a settings file of their own. Document and dialog share
// one prompt, so messages from either end up in the same record. The clearing time is removed from
// the profile because an earlier row may have stored one.
void SetDialogTest::init() {
    home_ = std::make_unique<QTemporaryDir>();
    prompt_ = std::make_unique<tzo::test::ScriptedPrompt>();
    tzo::CtzoEditorDoc::Options options;
    options.settingsPath = home_->filePath(QStringLiteral("tzoEditor.ini")).toStdString();
    doc_ = std::make_unique<tzo::CtzoEditorDoc>(*prompt_, options);
    dialog_ = std::make_unique<CSetDialog>(*prompt_);
    tzo::ui::openProfile()->remove(QLatin1String(SecretClipboard::kClearSecondsKey));
}

// Destroys in the reverse order of creation: the dialog was filled with a pointer to the document,
// both refer to the prompt, and the folder is deleted with its object.
void SetDialogTest::cleanup() {
    dialog_.reset();
    doc_.reset();
    prompt_.reset();
    home_.reset();
}

// May be called again after the dialog has closed; `fill` then loads the boxes anew from the
// document.
void SetDialogTest::open() {
    dialog_->fill(doc_.get());
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
}

// The rows fix the order of the checks: forbidden characters in either key come first, then an
// empty key, then entries that differ. The kind of error outranks the pair it is in, so a
// forbidden settings key is reported before an empty file key.
void SetDialogTest::okChecksAndStoresTheKeys_data() {
    QTest::addColumn<QString>("fileFirst");
    QTest::addColumn<QString>("fileSecond");
    QTest::addColumn<QString>("settingsFirst");
    QTest::addColumn<QString>("settingsSecond");
    QTest::addColumn<QString>("message");  // empty: OK closes and stores
    QTest::addColumn<QByteArray>("storedFileKey");

    const QString none;
    const QString forbidden = QStringLiteral(
        "ファイルの暗号化鍵に使えない文字が含まれています。\n"
        "スペース以外の半角英数字と記号文字だけを使用して下さい。");
    // The messages about the settings key are those about the file key with a prefix, and they are
    // compared whole, line breaks included.
    const QString settingsForbidden = QStringLiteral("設定") + forbidden;
    const QString empty = QStringLiteral(
        "ファイルの暗号化鍵が空です。\nスペース以外の半角英数字と記号文字だけを使用して\n"
        "作成して下さい。");
    const QString settingsEmpty = QStringLiteral("設定") + empty;
    const QString unconfirmed = QStringLiteral(
        "ファイルの暗号化鍵の確認が出来ません。\n２回とも一致した鍵を設定して下さい。");
    const QString settingsUnconfirmed = QStringLiteral("設定") + unconfirmed;
    // Ten digits, ten small letters, ten capitals and two signs make exactly 32 characters, the
    // full field. `!` and `~` are the first and last printable ASCII characters after the space.
    const QString k32 = QStringLiteral("0123456789abcdefghijABCDEFGHIJ!~");
    const QString k31 = k32.left(31);

    QTest::newRow("threeLetters") << "abc"
                                  << "abc" << kKeep << kKeep << none << field("abc");
    // A key of 32 bytes fills the field, leaving no terminating zero.
    QTest::newRow("thirtyTwoCharactersWhole")
        << k32 << k32 << kKeep << kKeep << none << k32.toLatin1();
    // OK drops trailing spaces before it compares, so "abc " and "abc" agree and both are stored
    // as "abc".
    QTest::newRow("trailingSpaceAccepted") << "abc "
                                           << "abc" << kKeep << kKeep << none << field("abc");
    // The text fills all 32 bytes, but the last is a trailing space, so 31 characters and one zero
    // are stored.
    QTest::newRow("thirtyOneAndSpace")
        << k31 + " " << k31 + " " << kKeep << kKeep << none << field(k31.toLatin1());
    // Half-width katakana take one byte each in CP932, here B1, B2 and B3, and are accepted.
    QTest::newRow("halfWidthKatakana") << "ｱｲｳ"
                                       << "ｱｲｳ" << kKeep << kKeep << none << field("\xB1\xB2\xB3");
    // Nothing is left once trailing spaces are dropped, so this counts as empty and not as a
    // forbidden character.
    QTest::newRow("spacesOnlyIsEmpty") << "   "
                                       << "   " << kKeep << kKeep << empty << QByteArray();
    QTest::newRow("nothingTyped") << ""
                                  << "" << kKeep << kKeep << empty << QByteArray();
    // Only trailing spaces are dropped; one in front of a character stays and is forbidden.
    QTest::newRow("leadingSpaceForbidden") << " abc"
                                           << " abc" << kKeep << kKeep << forbidden << QByteArray();
    QTest::newRow("innerSpaceForbidden") << "a bc"
                                         << "a bc" << kKeep << kKeep << forbidden << QByteArray();
    QTest::newRow("fullWidthForbidden") << "あいう"
                                        << "あいう" << kKeep << kKeep << forbidden << QByteArray();
    // Not "?": two different keys would otherwise give the same file key.
    QTest::newRow("outsideCp932Forbidden") << "a한b"
                                           << "a?b" << kKeep << kKeep << forbidden << QByteArray();
    QTest::newRow("differentEntries") << "abc"
                                      << "abd" << kKeep << kKeep << unconfirmed << QByteArray();
    // The empty settings key is an error too, but the forbidden character in the file key is the
    // one reported.
    QTest::newRow("forbiddenBeatsOtherEmptyKey") << "a b"
                                                 << "a b"
                                                 << ""
                                                 << "" << forbidden << QByteArray();
    // The reverse case: the file pair comes first in the dialog, yet its emptiness yields to the
    // forbidden character in the settings pair.
    QTest::newRow("settingsForbiddenBeatsFileEmpty") << ""
                                                     << ""
                                                     << "x y"
                                                     << "x y" << settingsForbidden << QByteArray();
    // The file pair is valid here, but it must not be stored on its own when the settings pair
    // fails.
    QTest::newRow("settingsEmpty") << "abc"
                                   << "abc"
                                   << ""
                                   << "" << settingsEmpty << QByteArray();
    // The file entries differ, but the empty settings key is reported. Its single space also
    // counts as empty.
    QTest::newRow("emptyBeatsUnconfirmed") << "abc"
                                           << "abd"
                                           << " "
                                           << "" << settingsEmpty << QByteArray();
    QTest::newRow("settingsUnconfirmed") << "abc"
                                         << "abc"
                                         << "xyz"
                                         << "xy" << settingsUnconfirmed << QByteArray();
}

void SetDialogTest::okChecksAndStoresTheKeys() {
    QFETCH(QString, fileFirst);
    QFETCH(QString, fileSecond);
    QFETCH(QString, settingsFirst);
    QFETCH(QString, settingsSecond);
    QFETCH(QString, message);
    QFETCH(QByteArray, storedFileKey);

    // Taken before the dialog opens, for the rows in which OK must change nothing.
    const tzo::WorkingSettings before = settings();
    open();
    const QString texts[] = {fileFirst, fileSecond, settingsFirst, settingsSecond};
    const Box boxes[] = {Box::fileFirst, Box::fileSecond, Box::settingsFirst, Box::settingsSecond};
    // A kept column leaves the factory key that `fill` put in the box, so a pair of kept columns
    // passes the checks.
    for (int i = 0; i < 4; ++i) {
        if (texts[i] != kKeep) {
            retype(dialog_->keyBox(boxes[i]), texts[i]);
        }
    }
    QTest::mouseClick(dialog_->okButton(), Qt::LeftButton);

    if (message.isEmpty()) {
        QVERIFY(prompt_->texts().empty());
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(bytesOf(settings().fileKey), storedFileKey);
        // The confirming field gets the same bytes as the first one, even where the typed texts
        // differed by a trailing space.
        QCOMPARE(bytesOf(settings().fileKeyConfirm), storedFileKey);
        // Rows that expect success keep the settings columns, so this shows that the factory key
        // survives the way into the boxes and back. A new successful row that types a settings key
        // would need a column for its expected bytes.
        QCOMPARE(bytesOf(settings().settingsKey), bytesOf(tzo::factoryKey()));
    } else {
        // One message only, even in rows with several errors; the dialog stays open and neither
        // key changes.
        QCOMPARE(prompt_->texts(), std::vector<std::string>{message.toStdString()});
        QCOMPARE(prompt_->shown().front().style, tzo::MessageStyle::plain);
        QVERIFY(dialog_->isVisible());
        QCOMPARE(bytesOf(settings().fileKey), bytesOf(before.fileKey));
        QCOMPARE(bytesOf(settings().settingsKey), bytesOf(before.settingsKey));
    }
}

void SetDialogTest::liveLabelsFollowEveryKeystroke() {
    open();
    QLabel* match = dialog_->matchLabel(Pair::file);
    QLabel* mismatch = dialog_->mismatchLabel(Pair::file);
    QCOMPARE(match->palette().color(QPalette::WindowText), QColor(0, 224, 0));
    QCOMPARE(mismatch->palette().color(QPalette::WindowText), QColor(224, 0, 0));
    // Both boxes start with the same factory key, so the pair matches before anything is typed.
    QVERIFY(match->isVisible() && !mismatch->isVisible());

    // The second box still holds the factory key, so the labels switch over while the first is
    // being typed.
    retype(dialog_->keyBox(Box::fileFirst), QStringLiteral("abc"));
    QVERIFY(!match->isVisible() && mismatch->isVisible());
    retype(dialog_->keyBox(Box::fileSecond), QStringLiteral("ab"));
    QVERIFY(!match->isVisible() && mismatch->isVisible());
    QTest::keyClicks(dialog_->keyBox(Box::fileSecond), QStringLiteral("c"));
    QVERIFY(match->isVisible() && !mismatch->isVisible());
    // The labels compare the texts as typed, so a trailing space counts as a difference here
    // although OK would accept it.
    QTest::keyClicks(dialog_->keyBox(Box::fileSecond), QStringLiteral(" "));
    QVERIFY(!match->isVisible() && mismatch->isVisible());
    // The settings pair has labels of its own, which typing in the file pair must not touch.
    QVERIFY(dialog_->matchLabel(Pair::settings)->isVisible());
    QVERIFY(!dialog_->mismatchLabel(Pair::settings)->isVisible());
}

// One show box governs both entries of its pair and leaves the other pair masked.
void SetDialogTest::keysAreMaskedWithBlackCircleUntilShown() {
    open();
    CMyEdit* first = dialog_->keyBox(Box::fileFirst);
    CMyEdit* second = dialog_->keyBox(Box::fileSecond);
    QCOMPARE(first->echoMode(), QLineEdit::Password);
    // 0x25CF is the Unicode code point of the black circle. The hint is asked of the box's own
    // style, with the box as its widget.
    QCOMPARE(first->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, first),
             0x25CF);
    retype(first, QStringLiteral("typed"));
    dialog_->showBox(Pair::file)->click();
    QCOMPARE(first->echoMode(), QLineEdit::Normal);
    QCOMPARE(second->echoMode(), QLineEdit::Normal);
    QCOMPARE(dialog_->keyBox(Box::settingsFirst)->echoMode(), QLineEdit::Password);
    QCOMPARE(first->text(), QStringLiteral("typed"));
    // The second entry still holds the factory key. A refused OK must lose neither the typed text
    // nor the shown state, so the next click on the show box masks the pair again.
    QTest::mouseClick(dialog_->okButton(), Qt::LeftButton);  // entries differ: stays open
    dialog_->showBox(Pair::file)->click();
    QCOMPARE(first->echoMode(), QLineEdit::Password);
    QCOMPARE(first->text(), QStringLiteral("typed"));
}

// Mode, method and show box are clicked after the keys are typed; a click that refilled the boxes
// from the document would bring back the factory key.
void SetDialogTest::choosingAModeKeepsTypedKeys() {
    open();
    retype(dialog_->keyBox(Box::fileFirst), QStringLiteral("newkey"));
    retype(dialog_->keyBox(Box::fileSecond), QStringLiteral("newkey"));
    retype(dialog_->keyBox(Box::settingsFirst), QStringLiteral("other"));
    retype(dialog_->keyBox(Box::settingsSecond), QStringLiteral("other"));
    dialog_->modeButton(1)->click();
    dialog_->showBox(Pair::settings)->click();
    dialog_->methodButton(2)->click();
    QCOMPARE(dialog_->keyBox(Box::fileFirst)->text(), QStringLiteral("newkey"));
    QCOMPARE(dialog_->keyBox(Box::settingsSecond)->text(), QStringLiteral("other"));
    QTest::mouseClick(dialog_->okButton(), Qt::LeftButton);
    QVERIFY(prompt_->texts().empty());
    const tzo::WorkingSettings s = settings();
    QCOMPARE(s.mode, tzo::OperatingMode::allFiles);
    QCOMPARE(s.method, tzo::CipherMethod::tzo);
    QCOMPARE(bytesOf(s.fileKey), field("newkey"));
    QCOMPARE(bytesOf(s.settingsKeyConfirm), field("other"));
    // The show flags are stored along with the rest: the file pair's box was not touched and gives
    // 0, the settings pair's was clicked and gives 1.
    QCOMPARE(s.showFileKey, 0);
    QCOMPARE(s.showSettingsKey, 1);
}

void SetDialogTest::restoreDefaultsThenCancelChangesNothing() {
    // Set before `open`, because the dialog reads the document when it is filled. The bytes of the
    // key after "mine" are zero, which the comparison with `field("mine")` relies on.
    doc_->updateSettings([](tzo::WorkingSettings& s) {
        s.mode = tzo::OperatingMode::allFiles;
        s.method = tzo::CipherMethod::aes;
        s.fileKey = s.fileKeyConfirm = KeyField{'m', 'i', 'n', 'e'};
        s.showFileKey = 1;
    });
    open();
    QCOMPARE(dialog_->keyBox(Box::fileFirst)->text(), QStringLiteral("mine"));
    QVERIFY(dialog_->showBox(Pair::file)->isChecked());
    // Restoring changes the dialog alone: first buttons checked and the key masked again. The
    // document keeps its values until OK, so Cancel loses nothing.
    QTest::mouseClick(dialog_->restoreButton(), Qt::LeftButton);
    QVERIFY(dialog_->modeButton(0)->isChecked());
    QVERIFY(dialog_->methodButton(0)->isChecked());
    QCOMPARE(dialog_->keyBox(Box::fileFirst)->echoMode(), QLineEdit::Password);
    QTest::mouseClick(dialog_->cancelButton(), Qt::LeftButton);
    QVERIFY(!dialog_->isVisible());
    const tzo::WorkingSettings s = settings();
    QCOMPARE(s.mode, tzo::OperatingMode::allFiles);
    QCOMPARE(s.method, tzo::CipherMethod::aes);
    QCOMPARE(bytesOf(s.fileKey), field("mine"));
    QCOMPARE(s.showFileKey, 1);
}

void SetDialogTest::restoreDefaultsThenOkStoresTheDefaults() {
    // Every value set here differs from its default, so a default found afterwards must have come
    // from the restore button.
    doc_->updateSettings([](tzo::WorkingSettings& s) {
        s.mode = tzo::OperatingMode::allFiles;
        s.method = tzo::CipherMethod::tzo;
        s.fileKey = s.fileKeyConfirm = KeyField{'m', 'i', 'n', 'e'};
        s.settingsKey = s.settingsKeyConfirm = KeyField{'s', 'e', 't'};
        s.showFileKey = 1;
        s.showSettingsKey = 1;
    });
    open();
    QTest::mouseClick(dialog_->restoreButton(), Qt::LeftButton);
    QTest::mouseClick(dialog_->okButton(), Qt::LeftButton);
    QVERIFY(prompt_->texts().empty());
    const tzo::WorkingSettings s = settings();
    QCOMPARE(s.mode, tzo::OperatingMode::textEdit);
    QCOMPARE(s.method, tzo::CipherMethod::camellia);
    // The four key fields are checked one by one, because the confirming fields are stored
    // separately from the keys.
    for (const KeyField& key : {s.fileKey, s.fileKeyConfirm, s.settingsKey, s.settingsKeyConfirm}) {
        QVERIFY(tzo::isFactoryKey(key));
    }
    QCOMPARE(s.showFileKey, 0);
    QCOMPARE(s.showSettingsKey, 0);
}

// The dialog has buttons for modes 0 and 1, so 2 leaves both unchecked. OK must then keep the
// stored number and not fall back to either button's mode.
void SetDialogTest::unknownModeValueChecksNoButtonAndSurvivesOk() {
    doc_->updateSettings(
        [](tzo::WorkingSettings& s) { s.mode = static_cast<tzo::OperatingMode>(2); });
    open();
    QVERIFY(!dialog_->modeButton(0)->isChecked());
    QVERIFY(!dialog_->modeButton(1)->isChecked());
    QTest::mouseClick(dialog_->okButton(), Qt::LeftButton);
    QVERIFY(prompt_->texts().empty());
    QCOMPARE(static_cast<int>(settings().mode), 2);
}

// Keys come back from the settings without the spaces that pad a full field.
void SetDialogTest::storedPaddingIsNotShownInTheBoxes() {
    // One field is "k" followed by 31 spaces, the other "k" followed by 31 zeros. Both must appear
    // as "k", which also makes the pair match.
    doc_->updateSettings([](tzo::WorkingSettings& s) {
        s.fileKey.fill(' ');
        s.fileKey[0] = 'k';
        s.fileKeyConfirm = KeyField{'k'};
    });
    open();
    QCOMPARE(dialog_->keyBox(Box::fileFirst)->text(), QStringLiteral("k"));
    QVERIFY(dialog_->matchLabel(Pair::file)->isVisible());
}

void SetDialogTest::boxTakesAtMost32BytesOfCp932() {
    open();
    CMyEdit* box = dialog_->keyBox(Box::fileFirst);
    // Of 40 one-byte characters, the first 32 stay and the rest are refused.
    retype(box, QString(40, QLatin1Char('x')));
    QCOMPARE(box->text(), QString(32, QLatin1Char('x')));
    // 30 bytes and the two of "あ" make 32; "い" would bring it to 34 and is refused whole, not cut
    // in half.
    retype(box, QString(30, QLatin1Char('x')) + QStringLiteral("あい"));
    QCOMPARE(box->text(), QString(30, QLatin1Char('x')) + QStringLiteral("あ"));
    box->clear();
    // Inserted in one go instead of key by key. "ｱ" is one byte in CP932 but three in UTF-8, so
    // counting in the wrong encoding would cut this text of 1 + 31 = 32 bytes.
    box->insert(QStringLiteral("ｱ") + QString(31, QLatin1Char('y')));
    QCOMPARE(tzo::ui::keyTextBytes(box->text()), 32);
}

void SetDialogTest::keyBoxRefusesInputMethodComposition() {
    open();
    CMyEdit* box = dialog_->keyBox(Box::fileFirst);
    box->setFocus();
    // Tried both masked and shown, because a `QLineEdit` ties its input method to the echo mode
    // and could turn it on again when the text becomes visible.
    for (bool shown : {false, true}) {
        box->setMasked(!shown);
        QVERIFY(!box->testAttribute(Qt::WA_InputMethodEnabled));
        QCOMPARE(box->inputMethodQuery(Qt::ImEnabled).toBool(), false);
        retype(box, QStringLiteral("ab"));
        // The events are sent straight to the box, past the disabled attribute. Neither the
        // composition nor the committed character may alter the "ab" that came from the keys.
        QInputMethodEvent composing(QStringLiteral("か"), {});
        QApplication::sendEvent(box, &composing);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("漢"));
        QApplication::sendEvent(box, &commit);
        QCOMPARE(box->text(), QStringLiteral("ab"));
    }
}

void SetDialogTest::keyBoxOffersNoCopyOrCut() {
    open();
    CMyEdit* box = dialog_->keyBox(Box::fileFirst);
    // The keys are shown first, since a `QLineEdit` refuses to copy while masked and the test
    // would then pass without the box's own rule.
    dialog_->showBox(Pair::file)->click();
    // The caller owns the menu.
    std::unique_ptr<QMenu> menu(box->createKeyContextMenu());
    QList<QKeySequence> shortcuts;
    // The actions are recognised by their shortcuts, so the check does not depend on their
    // wording.
    for (QAction* action : menu->actions()) {
        shortcuts << action->shortcut();
    }
    QVERIFY(shortcuts.contains(QKeySequence(QKeySequence::Paste)));
    QVERIFY(!shortcuts.contains(QKeySequence(QKeySequence::Copy)));
    QVERIFY(!shortcuts.contains(QKeySequence(QKeySequence::Cut)));

    // A known text on the clipboard reveals a copy or cut that gets through, and later serves as
    // the text to paste.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    retype(box, QStringLiteral("secret"));
    box->selectAll();
    QTest::keySequence(box, QKeySequence::Copy);
    QTest::keySequence(box, QKeySequence::Cut);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // The text is still there, so the cut did not delete the selection either.
    QCOMPARE(box->text(), QStringLiteral("secret"));
    box->clear();
    QTest::keySequence(box, QKeySequence::Paste);
    QCOMPARE(box->text(), QStringLiteral("before"));
}

void SetDialogTest::okStoresInMemoryOnlyAndRefreshesStatus() {
    QFile file(home_->filePath(QStringLiteral("tzoEditor.ini")));
    // The settings file already exists once `init` has built the document; its bytes are kept for
    // comparison at the end.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    file.close();
    QSignalSpy stored(dialog_.get(), &CSetDialog::settingsStored);
    open();
    dialog_->modeButton(1)->click();
    QTest::mouseClick(dialog_->cancelButton(), Qt::LeftButton);
    // Cancel neither sends the signal nor changes the mode, so the single signal counted below
    // belongs to OK.
    QCOMPARE(stored.count(), 0);
    QCOMPARE(settings().mode, tzo::OperatingMode::textEdit);

    open();
    dialog_->modeButton(1)->click();
    // Return pressed in a key box acts as OK.
    QTest::keyClick(dialog_->keyBox(Box::fileFirst), Qt::Key_Return);
    QCOMPARE(stored.count(), 1);
    QCOMPARE(settings().mode, tzo::OperatingMode::allFiles);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The mode has changed in memory, yet the file is byte for byte what it was.
    QCOMPARE(file.readAll(), onDisk);
    // After OK the closed dialog keeps no key text; the next `fill` supplies it again.
    QVERIFY(dialog_->keyBox(Box::fileFirst)->text().isEmpty());
}

// How a row closes the dialog; `restoreThenOk` takes two clicks, as restoring alone leaves it
// open.
enum class DialogEnd { ok, cancel, restoreThenOk };

// `shown` is compared as text because 0 appears with words added, and `stored` is the number of
// seconds expected in the profile afterwards.
void SetDialogTest::clipboardTimeComesFromAndGoesToTheProfile_data() {
    QTest::addColumn<QVariant>("inProfile");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");  // empty: left as shown
    QTest::addColumn<DialogEnd>("end");
    QTest::addColumn<int>("stored");
    // An invalid variant stands for an absent key: the test writes nothing, and `init` has removed
    // what was there.
    const QVariant none;
    QTest::newRow("nothing in the profile: 30 s")
        << none << "30" << QString() << DialogEnd::ok << 30;
    QTest::newRow("the profile's time") << QVariant(45) << "45" << QString() << DialogEnd::ok << 45;
    QTest::newRow("0 is never") << QVariant(45) << "45"
                                << "0" << DialogEnd::ok << 0;
    QTest::newRow("never shown in words")
        << QVariant(0) << "0（消去しない）" << QString() << DialogEnd::ok << 0;
    // The typed 10 is dropped and the profile keeps 45.
    QTest::newRow("cancel keeps the time") << QVariant(45) << "45"
                                           << "10" << DialogEnd::cancel << 45;
    QTest::newRow("restore defaults gives 30 s")
        << QVariant(0) << "0（消去しない）" << QString() << DialogEnd::restoreThenOk << 30;
    // 99999 is shown as 3600, the top of the box's range, and OK stores what is shown.
    QTest::newRow("a time beyond the box's range")
        << QVariant(99999) << "3600" << QString() << DialogEnd::ok << 3600;
    // Converting this text to a number would give 0, which means the clipboard is not cleared; the
    // default of 30 must be used instead.
    QTest::newRow("a damaged value: 30 s")
        << QVariant(QStringLiteral("soon")) << "30" << QString() << DialogEnd::ok << 30;
}

// The time before the clipboard is cleared lives in the profile, so that
// the settings file keeps its form.
void SetDialogTest::clipboardTimeComesFromAndGoesToTheProfile() {
    QFETCH(QVariant, inProfile);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(DialogEnd, end);
    QFETCH(int, stored);
    // Written before `open`, since the box takes its value from the profile when the dialog is
    // filled.
    if (inProfile.isValid()) {
        tzo::ui::openProfile()->setValue(QLatin1String(SecretClipboard::kClearSecondsKey),
                                         inProfile);
    }
    open();
    QSpinBox* box = dialog_->clipboardSecondsBox();
    QCOMPARE(box->text(), shown);
    if (!typed.isEmpty()) {
        // Selected so that the typed number replaces the one shown.
        box->selectAll();
        QTest::keyClicks(box, typed);
    }
    switch (end) {
        case DialogEnd::ok:
            QTest::mouseClick(dialog_->okButton(), Qt::LeftButton);
            break;
        case DialogEnd::cancel:
            QTest::mouseClick(dialog_->cancelButton(), Qt::LeftButton);
            break;
        case DialogEnd::restoreThenOk:
            QTest::mouseClick(dialog_->restoreButton(), Qt::LeftButton);
            QTest::mouseClick(dialog_->okButton(), Qt::LeftButton);
            break;
    }
    QVERIFY(!dialog_->isVisible());
    // Reads the time back without going through the dialog, so it shows what the next start would
    // find.
    QCOMPARE(SecretClipboard::storedClearSeconds(), stored);
}

// Supplies `main` with the application object that widgets need; the moc output follows because
// the test class is defined in this source file.
QTEST_MAIN(SetDialogTest)
#include "set_dialog_test.moc"
