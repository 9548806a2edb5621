/*
 * Edits the mode, the cipher method, two key pairs and two times, and stores them on OK. fill()
 * copies the document's settings into current_ and showValues() puts them into the controls;
 * typing flows back through takeBoxText(), so the checks and accept() work on current_ and not on
 * the boxes. The times and the check box for not storing the key stay in their controls until OK.
 * done() wipes the keys, so everything has to be stored before the dialog closes.
 */
#include "ui/dialogs/set_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "document/factory_key.h"
#include "document/tzo_editor_doc.h"
#include "document/user_prompt.h"
#include "platform/secure_zero.h"
#include "ui/dialogs/key_dialog.h"
#include "ui/dialogs/key_edit.h"
#include "ui/profile/auto_lock_setting.h"
#include "ui/window/secret_clipboard.h"

namespace tzo::ui {

namespace {

namespace messages {
using key_messages::kFileKeyForbidden;
constexpr const char* kSettingsKeyForbidden =
    "設定ファイルの暗号化鍵に使えない文字が含まれています。\n"
    "スペース以外の半角英数字と記号文字だけを使用して下さい。";
using key_messages::kFileKeyEmpty;
constexpr const char* kSettingsKeyEmpty =
    "設定ファイルの暗号化鍵が空です。\nスペース以外の半角英数字と記号文字だけを使用して\n"
    "作成して下さい。";
using key_messages::kFileKeyUnconfirmed;
constexpr const char* kSettingsKeyUnconfirmed =
    "設定ファイルの暗号化鍵の確認が出来ません。\n２回とも一致した鍵を設定して下さい。";
}  // namespace messages

const QColor kMatchColour(0, 224, 0);
const QColor kMismatchColour(224, 0, 0);

// Zeroes the key bytes only; the flags of the pair keep their values.
void wipe(KeyEntryPair& pair) {
    secureZero(pair.first.data(), pair.first.size());
    secureZero(pair.second.data(), pair.second.size());
}

void wipe(DialogSettings& settings) {
    wipe(settings.fileKeyPair);
    wipe(settings.settingsKeyPair);
}

// Checks the button with `id`; any other value leaves every button unchecked.
void checkOnly(QButtonGroup* group, int id) {
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted
    // meanwhile. In a group with ids 0 and 1, an id of 5 clears both buttons.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) {
        button->setChecked(group->id(button) == id);
    }
    group->setExclusive(true);
}

QLabel* colouredLabel(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

void stripKeyPadding(KeyField& entry) {
    // Spaces count as padding only if they reach the last byte: "ab" with 30 spaces becomes "ab"
    // with 30 zeros, but "ab" with one space and then zeros keeps its space. An entry of nothing
    // but spaces ends up all zeros.
    if (entry.back() != ' ') {
        return;
    }
    for (std::size_t i = entry.size(); i > 0 && entry[i - 1] == ' '; --i) {
        entry[i - 1] = 0;
    }
}

CSetDialog::CSetDialog(UserPrompt& prompt, QWidget* parent) : QDialog(parent), prompt_(prompt) {
    KeyField factory = factoryKey();
    // Both halves of both pairs get the same key, so the defaults already count as confirmed.
    for (KeyEntryPair* pair : {&defaultSettings_.fileKeyPair, &defaultSettings_.settingsKeyPair}) {
        pair->first = factory;
        pair->second = factory;
    }
    // The destructor wipes the members only, so this local copy has to be zeroed here.
    secureZero(factory.data(), factory.size());
    setWindowTitle(QStringLiteral("tzoEditor  暗号化の設定"));
    setModal(true);
    createControls();
}

CSetDialog::~CSetDialog() {
    wipe(current_);
    // done() leaves the defaults in place for the next showing, so they are wiped only now.
    wipe(defaultSettings_);
}

int CSetDialog::run(CtzoEditorDoc* document) {
    // Needed before every showing, because done() wiped the entries at the end of the one before.
    fill(document);
    return exec();
}

void CSetDialog::fill(CtzoEditorDoc* document) {
    document_ = document;
    // This time does not come from the document, so it is filled in even when there is none.
    clipboardSeconds_->setValue(SecretClipboard::storedClearSeconds());
    if (document_ == nullptr) {
        return;
    }
    WorkingSettings settings = document_->settings();
    current_.mode = static_cast<int>(settings.mode);
    current_.method = static_cast<int>(settings.method);
    current_.fileKeyPair.first = settings.fileKey;
    current_.fileKeyPair.second = settings.fileKeyConfirm;
    // Only the value 1 shows the key; any other value masks it.
    current_.fileKeyPair.shown = settings.showFileKey == 1;
    current_.settingsKeyPair.first = settings.settingsKey;
    current_.settingsKeyPair.second = settings.settingsKeyConfirm;
    current_.settingsKeyPair.shown = settings.showSettingsKey == 1;
    for (KeyEntryPair* pair : {&current_.fileKeyPair, &current_.settingsKeyPair}) {
        // A key padded with spaces to full length would otherwise fill its box up and leave no
        // room for typing.
        stripKeyPadding(pair->first);
        stripKeyPadding(pair->second);
    }
    // A key kept in memory only and not typed yet this run is not shown as
    // the factory key that stands in for it in the settings file.
    notStored_->setChecked(fileKeyNotStored(settings));
    autoLock_->setValue(readAutoLockMinutes());
    if (!document_->fileKeyKnown()) {
        // Zeroed entries appear as empty boxes, and OK refuses an empty key, so the user has to
        // type the key before anything is stored. This has to precede showValues(), which reads
        // the entries.
        current_.fileKeyPair.first.fill(0);
        current_.fileKeyPair.second.fill(0);
    }
    showValues();
}

// Gives null for a number that has no button.
QRadioButton* CSetDialog::modeButton(int mode) const {
    return qobject_cast<QRadioButton*>(modeButtons_->button(mode));
}

QRadioButton* CSetDialog::methodButton(int method) const {
    return qobject_cast<QRadioButton*>(methodButtons_->button(method));
}

CMyEdit* CSetDialog::keyBox(KeyBox box) const {
    switch (box) {
        case KeyBox::fileFirst:
            return fileControls_.first;
        case KeyBox::fileSecond:
            return fileControls_.second;
        case KeyBox::settingsFirst:
            return settingsControls_.first;
        case KeyBox::settingsSecond:
            return settingsControls_.second;
    }
    return nullptr;
}

QCheckBox* CSetDialog::showBox(Pair pair) const {
    return controls(pair).show;
}

QLabel* CSetDialog::matchLabel(Pair pair) const {
    return controls(pair).match;
}

QLabel* CSetDialog::mismatchLabel(Pair pair) const {
    return controls(pair).mismatch;
}

// Returns a reference into current_, so callers change the values that OK will store.
KeyEntryPair& CSetDialog::entries(Pair pair) {
    return pair == Pair::file ? current_.fileKeyPair : current_.settingsKeyPair;
}

CSetDialog::PairControls& CSetDialog::controls(Pair pair) {
    return pair == Pair::file ? fileControls_ : settingsControls_;
}

const CSetDialog::PairControls& CSetDialog::controls(Pair pair) const {
    return pair == Pair::file ? fileControls_ : settingsControls_;
}

// The groups read as the settings always have: mode and method side by
// side, then the file key, then the settings-file key, then the buttons.
void CSetDialog::createControls() {
    auto* grid = new QGridLayout(this);
    grid->addWidget(createModeGroup(), 0, 0);
    grid->addWidget(createMethodGroup(), 0, 1);
    grid->addWidget(createKeyGroup(Pair::file, QStringLiteral("ファイルの暗号化鍵の設定")), 1, 0, 1,
                    2);
    grid->addWidget(createKeyGroup(Pair::settings, QStringLiteral("設定ファイルの暗号化鍵の設定")),
                    2, 0, 1, 2);
    grid->addLayout(createTimeRows(), 3, 0, 1, 2);
    grid->addLayout(createButtonRow(), 4, 0, 1, 2);
    // The dialog keeps to the size its layout asks for, and the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // Both calls reach for widgets from several of the groups above, so they come after all of
    // them have been created.
    setTabOrderOfControls();
    updateMatchLabels();
}

QGroupBox* CSetDialog::createModeGroup() {
    auto* group = new QGroupBox(QStringLiteral("動作モード"), this);
    auto* column = new QVBoxLayout(group);
    modeButtons_ = new QButtonGroup(this);
    const QString texts[] = {QStringLiteral("テキスト編集モードを有効にする。"),
                             QStringLiteral("全てのファイルを暗号化、または復号化する。")};
    for (int mode = 0; mode < 2; ++mode) {
        auto* button = new QRadioButton(texts[mode], group);
        // The button's id is the number kept in current_.mode and cast to OperatingMode on OK, so
        // the order of the texts has to match that enum.
        modeButtons_->addButton(button, mode);
        column->addWidget(button);
    }
    // Choosing a mode keeps whatever has been typed into the key boxes.
    connect(modeButtons_, &QButtonGroup::idClicked, this, [this](int id) { current_.mode = id; });
    return group;
}

QGroupBox* CSetDialog::createMethodGroup() {
    auto* group = new QGroupBox(QStringLiteral("暗号化方式（鍵長：256bit固定=32文字固定）"), this);
    auto* column = new QVBoxLayout(group);
    methodButtons_ = new QButtonGroup(this);
    const QString texts[] = {QStringLiteral("camellia (NTTと三菱電機により共同開発)"),
                             QStringLiteral("aes (次世代の米国政府標準暗号)"),
                             QStringLiteral("tzo (camellia+aesの混合方式)")};
    for (int method = 0; method < 3; ++method) {
        auto* button = new QRadioButton(texts[method], group);
        // The same holds here for CipherMethod: 0 is camellia, 1 is aes and 2 is tzo.
        methodButtons_->addButton(button, method);
        column->addWidget(button);
    }
    // idClicked reports clicks by the user and not setChecked(), so filling in the values does not
    // come back through here.
    connect(methodButtons_, &QButtonGroup::idClicked, this,
            [this](int id) { current_.method = id; });
    return group;
}

QGroupBox* CSetDialog::createKeyGroup(Pair pair, const QString& title) {
    auto* group = new QGroupBox(title, this);
    auto* grid = new QGridLayout(group);
    // A reference to the member for this pair, so the widgets made below are the ones that
    // keyBox(), showBox() and the label getters hand out.
    PairControls& c = controls(pair);
    const bool file = pair == Pair::file;
    c.first = new CMyEdit(group);
    c.second = new CMyEdit(group);
    c.first->setPlaceholderText(QStringLiteral("１回目のパスワード（最大32文字）"));
    c.second->setPlaceholderText(QStringLiteral("２回目のパスワード（最大32文字）"));
    c.first->setAccessibleName(title + QStringLiteral(" １回目の入力"));
    c.second->setAccessibleName(title + QStringLiteral(" ２回目の入力"));
    c.first->setMasked(true);
    c.second->setMasked(true);
    auto* firstLabel = new QLabel(QStringLiteral("１回目の入力"), group);
    auto* secondLabel = new QLabel(QStringLiteral("２回目の入力"), group);
    firstLabel->setBuddy(c.first);
    secondLabel->setBuddy(c.second);
    grid->addWidget(firstLabel, 0, 0);
    grid->addWidget(c.first, 0, 1);
    grid->addWidget(secondLabel, 1, 0);
    grid->addWidget(c.second, 1, 1);
    c.show = new QCheckBox(QStringLiteral("暗号化鍵の文字列を表示する。"), group);
    grid->addWidget(c.show, 2, 0, 1, 2);
    auto* state = new QHBoxLayout;
    state->addWidget(new QLabel(QStringLiteral("暗号化鍵の設定 ： "), group));
    // Both labels are created, and updateMatchLabels() then shows one of them and hides the other.
    c.match = colouredLabel(QStringLiteral("一致しています。"), kMatchColour, group);
    c.mismatch = colouredLabel(QStringLiteral("1回目と2回目の入力が一致しません！！"),
                               kMismatchColour, group);
    state->addWidget(c.match);
    state->addWidget(c.mismatch);
    state->addStretch();
    grid->addLayout(state, 3, 0, 1, 2);
    grid->setColumnMinimumWidth(1, 360);
    // Only the file key can be left out of the settings file, so the settings pair gets no such
    // box.
    if (file) {
        notStored_ = new QCheckBox(QStringLiteral("暗号化鍵を設定ファイルに保存しない"), group);
        grid->addWidget(notStored_, 4, 0, 1, 2);
    }

    // textChanged also fires when code sets or clears the text, so showValues() and clearKeys()
    // update the entries through the same path as typing.
    connect(c.first, &QLineEdit::textChanged, this,
            [this, file] { takeBoxText(file ? KeyBox::fileFirst : KeyBox::settingsFirst); });
    connect(c.second, &QLineEdit::textChanged, this,
            [this, file] { takeBoxText(file ? KeyBox::fileSecond : KeyBox::settingsSecond); });
    // Has to be clicked and not toggled: toggleDisplay() sets the check box itself, and toggled
    // would then flip the state a second time.
    connect(c.show, &QCheckBox::clicked, this, [this, pair] { toggleDisplay(pair); });
    return group;
}

// The two times kept in the window profile, one under the other with their
// boxes lined up.
QLayout* CSetDialog::createTimeRows() {
    auto* rows = new QGridLayout;
    const auto addRow = [this, rows](int row, const QString& text, QSpinBox* box) {
        auto* label = new QLabel(text, this);
        // The buddy lets a screen reader name the box by its label.
        label->setBuddy(box);
        rows->addWidget(label, row, 0);
        rows->addWidget(box, row, 1);
    };
    autoLock_ = new QSpinBox(this);
    autoLock_->setRange(0, kMaxAutoLockMinutes);
    // The special text replaces the lowest value of the range, here 0, which switches the lock
    // off.
    autoLock_->setSpecialValueText(QStringLiteral("0（ロックしない）"));
    addRow(0, QStringLiteral("自動ロックまでの時間（分）"), autoLock_);
    clipboardSeconds_ = new QSpinBox(this);
    clipboardSeconds_->setRange(0, SecretClipboard::kMaxClearSeconds);
    clipboardSeconds_->setSpecialValueText(QStringLiteral("0（消去しない）"));
    addRow(1, QStringLiteral("クリップボードを消去するまでの時間（秒）"), clipboardSeconds_);
    // An empty third column takes up the spare width, so the boxes stay next to their labels.
    rows->setColumnStretch(2, 1);
    return rows;
}

QLayout* CSetDialog::createButtonRow() {
    auto* row = new QHBoxLayout;
    restore_ = new QPushButton(QStringLiteral("初期値に戻す"), this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    // With this off, Enter presses OK even while one of these two buttons has the focus.
    restore_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    ok_->setDefault(true);
    row->addStretch();
    row->addWidget(restore_);
    row->addWidget(ok_);
    row->addWidget(cancel_);
    connect(restore_, &QPushButton::clicked, this, &CSetDialog::restoreDefaults);
    connect(ok_, &QPushButton::clicked, this, &CSetDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &CSetDialog::reject);
    return row;
}

void CSetDialog::setTabOrderOfControls() {
    QList<QWidget*> chain;
    for (QAbstractButton* b : modeButtons_->buttons()) {
        chain << b;
    }
    for (QAbstractButton* b : methodButtons_->buttons()) {
        chain << b;
    }
    chain << fileControls_.first << fileControls_.second << fileControls_.show
          << settingsControls_.first << settingsControls_.second << settingsControls_.show
          << autoLock_ << clipboardSeconds_ << restore_ << ok_ << cancel_;
    // setTabOrder() links two widgets at a time, so the pairs have to run from front to back:
    // first with second, then second with third.
    for (qsizetype i = 1; i < chain.size(); ++i) {
        setTabOrder(chain[i - 1], chain[i]);
    }
}

// Buttons, masking, texts and check boxes from the current values.
void CSetDialog::showValues() {
    checkOnly(modeButtons_, current_.mode);
    checkOnly(methodButtons_, current_.method);
    for (Pair pair : {Pair::file, Pair::settings}) {
        PairControls& c = controls(pair);
        KeyEntryPair& e = entries(pair);
        // The masking is set before the text, so a hidden key is not put into a box that still
        // shows clear text.
        c.first->setMasked(!e.shown);
        c.second->setMasked(!e.shown);
        c.show->setChecked(e.shown);
        // Setting a box's text takes it back into its entry.
        QString text = textFromKeyEntry(e.first);
        // takeBoxText() runs inside this call and writes to e.first; e.second is still unchanged
        // when its own turn comes below.
        c.first->setText(text);
        wipeText(text);
        text = textFromKeyEntry(e.second);
        c.second->setText(text);
        wipeText(text);
    }
    updateMatchLabels();
}

void CSetDialog::takeBoxText(KeyBox box) {
    // The two flags pick the pair and the half: settingsFirst makes file false and first true, so
    // the text goes into the first entry of the settings pair.
    const bool file = box == KeyBox::fileFirst || box == KeyBox::fileSecond;
    const bool first = box == KeyBox::fileFirst || box == KeyBox::settingsFirst;
    KeyEntryPair& pair = entries(file ? Pair::file : Pair::settings);
    QString text = keyBox(box)->text();
    (first ? pair.first : pair.second) = keyEntryFromText(text);
    wipeText(text);
    updateMatchLabels();
}

// The entries as typed: a trailing space makes them differ here, although OK
// accepts them as equal once both are normalised.
void CSetDialog::updateMatchLabels() {
    for (Pair pair : {Pair::file, Pair::settings}) {
        KeyEntryPair& e = entries(pair);
        e.matching = sameKey(e.first, e.second);
        // One comparison drives both labels, so they cannot show at the same time.
        controls(pair).match->setVisible(e.matching);
        controls(pair).mismatch->setVisible(!e.matching);
    }
}

// Shows or masks the pair's two boxes; what has been typed stays in every box.
void CSetDialog::toggleDisplay(Pair pair) {
    KeyEntryPair& e = entries(pair);
    e.shown = !e.shown;
    controls(pair).first->setMasked(!e.shown);
    controls(pair).second->setMasked(!e.shown);
    // A click has already switched the check box, so this changes nothing then; it matters when
    // the flag and the box disagreed before.
    controls(pair).show->setChecked(e.shown);
}

void CSetDialog::restoreDefaults() {
    wipe(current_);
    current_ = defaultSettings_;
    // Only the controls and current_ change here; the document keeps its settings until OK.
    showValues();
    // showValues() does not touch this box, so it is set separately, and its value too is stored
    // only on OK.
    clipboardSeconds_->setValue(SecretClipboard::kDefaultClearSeconds);
}

bool CSetDialog::checkEntries() {
    for (KeyEntryPair* pair : {&current_.fileKeyPair, &current_.settingsKeyPair}) {
        // Normalising happens in place, so accept() stores the normalised entries and not the raw
        // typing.
        normalizeKeyEntry(pair->first);
        normalizeKeyEntry(pair->second);
    }
    const KeyEntryPair& file = current_.fileKeyPair;
    const KeyEntryPair& settings = current_.settingsKeyPair;
    const char* problem = nullptr;
    // The first problem found is the one reported: forbidden characters, then empty keys, then
    // unequal ones, with the file key ahead of the settings key at each stage. If the file keys
    // differ and the settings key is empty, the message is about the empty settings key.
    if (!checkKeyChars(file.first) || !checkKeyChars(file.second)) {
        problem = messages::kFileKeyForbidden;
    } else if (!checkKeyChars(settings.first) || !checkKeyChars(settings.second)) {
        problem = messages::kSettingsKeyForbidden;
    } else if (isEmptyKey(file.first) || isEmptyKey(file.second)) {
        problem = messages::kFileKeyEmpty;
    } else if (isEmptyKey(settings.first) || isEmptyKey(settings.second)) {
        problem = messages::kSettingsKeyEmpty;
    } else if (!sameKey(file.first, file.second)) {
        problem = messages::kFileKeyUnconfirmed;
    } else if (!sameKey(settings.first, settings.second)) {
        problem = messages::kSettingsKeyUnconfirmed;
    }
    if (problem != nullptr) {
        prompt_.showMessage(problem, MessageStyle::plain);
        return false;
    }
    return true;
}

void CSetDialog::accept() {
    // The entries are checked first, so a wrong key is reported even without a document; either
    // failure stores nothing and leaves the dialog open.
    if (!checkEntries() || document_ == nullptr) {
        return;
    }
    // All fields are handed over in a single update, after the checks have passed.
    document_->updateSettings([this](WorkingSettings& s) {
        s.mode = static_cast<OperatingMode>(current_.mode);
        s.method = static_cast<CipherMethod>(current_.method);
        s.fileKey = current_.fileKeyPair.first;
        s.fileKeyConfirm = current_.fileKeyPair.second;
        s.showFileKey = current_.fileKeyPair.shown ? 1 : 0;
        s.settingsKey = current_.settingsKeyPair.first;
        s.settingsKeyConfirm = current_.settingsKeyPair.second;
        s.showSettingsKey = current_.settingsKeyPair.shown ? 1 : 0;
        setFileKeyNotStored(s, notStored_->isChecked());
    });
    // The user has now confirmed the file key, so the next fill() may show it instead of blanking
    // it.
    document_->setFileKeyKnown();
    // The two times are stored on their own and are not part of the document's settings.
    storeAutoLockMinutes(autoLock_->value());
    SecretClipboard::storeClearSeconds(clipboardSeconds_->value());
    // Sent once everything is stored, so a receiver already finds the new values, and before
    // closing wipes the entries.
    Q_EMIT settingsStored();
    QDialog::accept();
}

// However the dialog ends, the keys leave its boxes and buffers; the next
// showing starts again from the working settings.
void CSetDialog::done(int result) {
    // The base class runs first and sends its signals, so slots called directly by them run while
    // the entries still hold the keys.
    QDialog::done(result);
    clearKeys();
}

void CSetDialog::clearKeys() {
    for (CMyEdit* box : {fileControls_.first, fileControls_.second, settingsControls_.first,
                         settingsControls_.second}) {
        // Each clear() that changes a box also empties its entry through takeBoxText().
        box->clear();
    }
    wipe(current_);
    // wipe() sends no signal, so the labels have to be brought up to date by hand.
    updateMatchLabels();
}

}  // namespace tzo::ui
