/*
 * Builds the editor's commands as QActions and returns them in one EditorActions struct.
 * createEditorActions runs a helper for each group of commands; most commands are written down as
 * an ActionSpec, which makeAction turns into a QAction owned by `owner`. Check marks, exclusive
 * groups and first states are set here too, but no action is connected to anything: whoever
 * receives the struct connects the triggers. The encoding commands also rely on their order,
 * because the place of an action in its list is the stored code of its encoding.
 */
#include "ui/window/editor_actions.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QKeySequence>

#include "ui/window/looks.h"

namespace tzo::ui {

namespace {

// What describes one command. `prompt` holds the status-bar text and, after
// a line feed, the tooltip.
struct ActionSpec {
    // UTF-8, with "&" before the letter that serves as the menu's access key.
    const char* text;
    const char* prompt;
    // The first sequence is the primary one, which menus show beside the text; the others work
    // just as well. An empty list means no shortcut.
    QList<QKeySequence> shortcuts;
    // Name looked up in the desktop's icon theme. Null means no icon at all, even if
    // `fallbackIcon` is set.
    const char* themeIcon = nullptr;
    // Base name of an SVG in the program's own resources, used when the theme lacks the icon;
    // "document-save" becomes ":/icons/document-save.svg".
    const char* fallbackIcon = nullptr;
};

// Returns an empty icon for a null theme name, which leaves the action with text only.
QIcon themedIcon(const char* themeName, const char* fallback) {
    if (themeName == nullptr) {
        return {};
    }
    // With no drawing of our own to fall back on, a theme without this icon yields an empty one,
    // and the command shows its text alone.
    if (fallback == nullptr) {
        return QIcon::fromTheme(QString::fromLatin1(themeName));
    }
    // The theme wins over the built-in drawing. "Save as" asks for "document-save-as" but falls
    // back to the plain "document-save" drawing, so the two names need not match.
    return QIcon::fromTheme(QString::fromLatin1(themeName),
                            QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(fallback))));
}

// Turns a spec into an action that `owner` deletes; callers keep only the pointer. The strings are
// decoded as UTF-8 because the labels are Japanese: reading them as Latin-1 would garble them.
QAction* makeAction(QObject* owner, const ActionSpec& spec) {
    auto* action = new QAction(QString::fromUtf8(spec.text), owner);
    action->setShortcuts(spec.shortcuts);
    const QString prompt = QString::fromUtf8(spec.prompt);
    // Splits the prompt at its first line feed. For "選択範囲を削除\n削除" the index is 7: left(7) is the
    // status text, and mid(8) skips the line feed and gives the tooltip "削除". With no line feed
    // the index is -1 and the whole prompt is status text.
    const auto tip = prompt.indexOf(QLatin1Char('\n'));
    action->setStatusTip(tip < 0 ? prompt : prompt.left(tip));
    // When no tooltip is set, Qt derives one from the action's text, so a command with an empty
    // prompt still has a tooltip.
    if (tip >= 0) {
        action->setToolTip(prompt.mid(tip + 1));
    }
    action->setIcon(themedIcon(spec.themeIcon, spec.fallbackIcon));
    return action;
}

// Takes a key with modifiers as well as a bare key such as Qt::Key_F3, which converts to
// QKeyCombination by itself.
QKeySequence keys(QKeyCombination combination) {
    return QKeySequence(combination);
}

void createFileActions(QObject* owner, EditorActions& a) {
    a.fileNew = makeAction(owner, {"新規作成(&N)",
                                   "新規にファイルを作成\n新規ファイル",
                                   {keys(Qt::CTRL | Qt::Key_N)},
                                   "document-new",
                                   "document-new"});
    a.fileOpen = makeAction(owner, {"開く(&O)...",
                                    "既存のファイルを開く\n開く",
                                    {keys(Qt::CTRL | Qt::Key_O)},
                                    "document-open",
                                    "document-open"});
    a.fileSave = makeAction(owner, {"上書き保存(&S)",
                                    "作業中のファイルを上書きして保存\n保存",
                                    {keys(Qt::CTRL | Qt::Key_S)},
                                    "document-save",
                                    "document-save"});
    a.fileSaveAs = makeAction(owner, {"名前を付けて保存(&A)...",
                                      "作業中のファイルを新しい名前で保存\n名前をつけて保存",
                                      {},
                                      "document-save-as",
                                      "document-save"});
    // Off for a plain text, which has no key to lock it under.
    a.fileLock = makeAction(owner, {"ロック(&L)",
                                    "暗号化鍵を入力するまでテキストを隠して暗号化しておく\nロック",
                                    {keys(Qt::CTRL | Qt::Key_L)},
                                    "system-lock-screen",
                                    nullptr});
    // A mere label with no shortcut or icon. It is disabled below so that it cannot be triggered.
    a.recentFilesPlaceholder = makeAction(owner, {"最近使ったファイル", "", {}});
    a.recentFilesPlaceholder->setEnabled(false);
    a.fileExit = makeAction(owner, {"アプリケーションの終了(&X)",
                                    "アプリケーションを終了し、ファイルの保存を指示\n終了",
                                    {},
                                    "application-exit",
                                    nullptr});
    // On macOS the role moves the command into the application menu. It is set outright because
    // Qt's default is to guess the role from the text.
    a.fileExit->setMenuRole(QAction::QuitRole);
}

// Undo, cut, copy and paste carry two key sequences each, the Ctrl one first so that it is the one
// menus show. Apart from redo, the actions start enabled; CtzoEditorView switches those that
// change the text off and on later.
void createEditActions(QObject* owner, EditorActions& a) {
    a.editUndo = makeAction(owner, {"元に戻す(&U)",
                                    "直前の操作を元に戻す\n元に戻す",
                                    {keys(Qt::CTRL | Qt::Key_Z), keys(Qt::ALT | Qt::Key_Backspace)},
                                    "edit-undo",
                                    nullptr});
    // Both keys that other programs use for it; off until there is
    // something to redo (the view follows the editor).
    a.editRedo =
        makeAction(owner, {"やり直し(&R)",
                           "元に戻した操作をやり直す\nやり直し",
                           {keys(Qt::CTRL | Qt::Key_Y), keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
                           "edit-redo",
                           nullptr});
    a.editRedo->setEnabled(false);
    a.editCut = makeAction(owner, {"切り取り(&T)",
                                   "選択範囲を切り取ってクリップボードに移動\n切り取り",
                                   {keys(Qt::CTRL | Qt::Key_X), keys(Qt::SHIFT | Qt::Key_Delete)},
                                   "edit-cut",
                                   "edit-cut"});
    a.editCopy = makeAction(owner, {"コピー(&C)",
                                    "選択範囲をコピーしてクリップボードに保存\nコピー",
                                    {keys(Qt::CTRL | Qt::Key_C), keys(Qt::CTRL | Qt::Key_Insert)},
                                    "edit-copy",
                                    "edit-copy"});
    a.editPaste = makeAction(owner, {"貼り付け(&P)",
                                     "クリップボードの内容を挿入\n貼り付け",
                                     {keys(Qt::CTRL | Qt::Key_V), keys(Qt::SHIFT | Qt::Key_Insert)},
                                     "edit-paste",
                                     "edit-paste"});
    a.editDelete = makeAction(
        owner,
        {"削除(&P)", "選択範囲を削除\n削除", {keys(Qt::Key_Delete)}, "edit-delete", nullptr});
    // No shortcut is given here; QPlainTextEdit handles the platform's select-all key itself.
    a.editSelectAll = makeAction(
        owner, {"すべて選択(&A)", "文書全体を選択\nすべて選択", {}, "edit-select-all", nullptr});
    a.editDateTime = makeAction(
        owner, {"日付と時刻(&D)", "現在の日付と時刻を挿入\n日付と時刻", {}, nullptr, nullptr});
    a.editFind =
        makeAction(owner, {"検索(&F)", "指定した文字列を検索\n検索", {}, "edit-find", nullptr});
    a.editFindNext = makeAction(owner, {"次を検索(&N)",
                                        "前回の検索文字列の次の位置を検索\n次を検索",
                                        {keys(Qt::Key_F3)},
                                        "go-down-search",
                                        nullptr});
    a.editFindPrevious = makeAction(owner, {"前を検索(&V)",
                                            "前回の検索文字列の前の位置を検索\n前を検索",
                                            {keys(Qt::SHIFT | Qt::Key_F3)},
                                            "go-up-search",
                                            nullptr});
    a.editReplace = makeAction(
        owner,
        {"置換(&R)", "指定した文字列を別の文字列に置換\n置換", {}, "edit-find-replace", nullptr});
    a.editGoToLine = makeAction(owner, {"行へ移動(&G)...",
                                        "指定した行の先頭へ移動\n行へ移動",
                                        {keys(Qt::CTRL | Qt::Key_G)},
                                        "go-jump",
                                        nullptr});
}

void createViewActions(QObject* owner, EditorActions& a) {
    a.viewStatusBar = makeAction(
        owner,
        {"ステータス バー(&S)", "ステータス バーの表示/非表示を切り替え\nステータス バー", {}});
    a.viewStatusBar->setCheckable(true);
    // The only toggle of this function that starts checked. Word wrap and line numbers start
    // unchecked until CtzoEditorView::initialUpdate puts in the stored choices.
    a.viewStatusBar->setChecked(true);
    a.viewCustomize =
        makeAction(owner, {"カスタマイズ...", "ツール バーのボタンと表示を変更\nカスタマイズ", {}});
    a.viewWordWrap = makeAction(
        owner,
        {"右端で折り返して表示(&T)", "ウィンドウの右端で行を折り返して表示\n右端で折り返し", {}});
    // A checkable action flips its own mark when triggered, before its slot runs.
    // CtzoEditorView::toggleWordWrap then sets the mark again from the stored setting, so the
    // setting has the last word.
    a.viewWordWrap->setCheckable(true);
    a.viewLineNumbers = makeAction(
        owner, {"行番号を表示(&N)", "テキストの左に行番号を表示/非表示\n行番号を表示", {}});
    a.viewLineNumbers->setCheckable(true);
    a.viewFont = makeAction(owner, {"フォントの設定(&F)",
                                    "エディターのフォントを選択\nフォントの設定",
                                    {},
                                    "preferences-desktop-font",
                                    nullptr});
    // Ctrl+= too: on a US layout "+" needs Shift, which users leave out.
    a.viewZoomIn =
        makeAction(owner, {"拡大(&I)",
                           "文字を大きく表示 (フォントの設定は変わりません)\n拡大",
                           {keys(Qt::CTRL | Qt::Key_Plus), keys(Qt::CTRL | Qt::Key_Equal)},
                           "zoom-in",
                           nullptr});
    a.viewZoomOut = makeAction(owner, {"縮小(&O)",
                                       "文字を小さく表示 (フォントの設定は変わりません)\n縮小",
                                       {keys(Qt::CTRL | Qt::Key_Minus)},
                                       "zoom-out",
                                       nullptr});
    a.viewZoomReset = makeAction(owner, {"元のサイズに戻す(&R)",
                                         "文字をフォントの設定どおりの大きさで表示\n元のサイズ",
                                         {keys(Qt::CTRL | Qt::Key_0)},
                                         "zoom-original",
                                         nullptr});
}

void createLineBreakActions(QObject* owner, EditorActions& a) {
    a.lineBreakCrlf = makeAction(
        owner, {"CRLF(&C)", "すべての改行を CR LF (Windows の改行) にする\n改行を CRLF に", {}});
    a.lineBreakLf =
        makeAction(owner, {"LF(&L)", "すべての改行を LF (Linux の改行) にする\n改行を LF に", {}});
    a.lineBreakCr = makeAction(
        owner, {"CR(&R)", "すべての改行を CR (古い Mac の改行) にする\n改行を CR に", {}});
    a.lineBreakGroup = new QActionGroup(owner);
    // At most one of the three is checked, and none may be: triggering the checked one clears it.
    // A plainly exclusive group would keep it checked.
    a.lineBreakGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* action : {a.lineBreakCrlf, a.lineBreakLf, a.lineBreakCr}) {
        action->setCheckable(true);
        a.lineBreakGroup->addAction(action);
    }
}

// Makes one checkable action for each entry of lookMenuEntries(), in that order. None is checked
// here, so the current look has to be marked by whoever uses the group.
void createLookActions(QObject* owner, EditorActions& a) {
    a.lookGroup = new QActionGroup(owner);
    a.lookGroup->setExclusive(true);
    for (const LookMenuEntry& entry : lookMenuEntries()) {
        auto* action = new QAction(entry.text, owner);
        action->setCheckable(true);
        // The look travels as an int in data(), so a handler of the group can tell which look was
        // picked without comparing texts or positions.
        action->setData(static_cast<int>(entry.look));
        a.lookGroup->addAction(action);
        a.looks.append(action);
    }
}

// Makes two sets for the same four encodings: a checkable, exclusive one that shows and sets the
// current encoding, and a set of plain commands that ask for the file to be read again.
void createEncodingActions(QObject* owner, EditorActions& a) {
    a.encodingAnsi = makeAction(owner, {"ANSI", "文字コードを ANSI（シフト JIS）にする\nANSI", {}});
    a.encodingUtf16Le = makeAction(
        owner,
        {"Unicode", "文字コードを Unicode（UTF-16 リトル エンディアン）にする\nUnicode", {}});
    a.encodingUtf16Be = makeAction(
        owner, {"Unicode big endian",
                "文字コードを Unicode（UTF-16 ビッグ エンディアン）にする\nUnicode big endian",
                {}});
    a.encodingUtf8 = makeAction(owner, {"UTF-8", "文字コードを UTF-8 にする\nUTF-8", {}});
    a.encodingGroup = new QActionGroup(owner);
    a.encodingGroup->setExclusive(true);
    for (QAction* action : a.encodingActions()) {
        action->setCheckable(true);
        a.encodingGroup->addAction(action);
    }
    // An exclusive group starts with nothing checked, so code 0 is marked until
    // CtzoEditorView::showEncodingMark reports the real encoding.
    a.encodingAnsi->setChecked(true);
    // The order must follow the stored codes, as the loop below writes each index into the
    // action's data(): entry 2, UTF-16 big endian, gets 2. Moving an entry would reopen files in
    // another encoding than its label says.
    const ActionSpec reopen[] = {
        {"ANSI(&A)", "ファイルを ANSI（シフト JIS）として読み込み直す\nANSI で開き直す", {}},
        {"Unicode(&U)",
         "ファイルを Unicode（UTF-16 リトル エンディアン）として読み込み直す\nUnicode で開き直す",
         {}},
        {"Unicode big endian(&B)",
         "ファイルを Unicode（UTF-16 ビッグ エンディアン）として読み込み直す\n"
         "Unicode big endian で開き直す",
         {}},
        {"UTF-8(&8)", "ファイルを UTF-8 として読み込み直す\nUTF-8 で開き直す", {}}};
    // The bound is the length of `reopen`; the two must change together.
    for (int code = 0; code < 4; ++code) {
        QAction* action = makeAction(owner, reopen[code]);
        action->setData(code);
        a.reopenInEncoding.append(action);
    }
}

}  // namespace

// Agrees with encodingActions() for codes 0 to 3. The default case serves 0 as well as values out
// of range, such as -1 or 7, so after createEditorActions the result is never null; CtzoEditorView
// uses it without a check.
QAction* EditorActions::encodingAction(int code) const {
    switch (code) {
        case 1:
            return encodingUtf16Le;
        case 2:
            return encodingUtf16Be;
        case 3:
            return encodingUtf8;
        default:
            return encodingAnsi;
    }
}

// The index in this list is the stored code. CtzoEditorView::connectActions passes it on to
// setEncoding, so another order here would store the wrong encoding.
QList<QAction*> EditorActions::encodingActions() const {
    return {encodingAnsi, encodingUtf16Le, encodingUtf16Be, encodingUtf8};
}

// The struct holds plain pointers: copies of it refer to the same actions, and all of them dangle
// once `owner` is gone.
EditorActions createEditorActions(QObject* owner) {
    EditorActions a;
    createFileActions(owner, a);
    createEditActions(owner, a);
    createViewActions(owner, a);
    createLookActions(owner, a);
    createEncodingActions(owner, a);
    createLineBreakActions(owner, a);
    // The empty prompt leaves the status bar text empty for this command.
    a.settingsEncryption = makeAction(owner, {"暗号化の設定(&S)", "", {}});
    a.helpAbout = makeAction(owner, {"バージョン情報 tzoEditor(&A)...",
                                     "プログラム情報、バージョン番号を表示\nバージョン情報",
                                     {},
                                     "help-about",
                                     "help-about"});
    // As with the quit command, the role places this in the application menu on macOS, whatever
    // the language of its text.
    a.helpAbout->setMenuRole(QAction::AboutRole);
    return a;
}

}  // namespace tzo::ui
