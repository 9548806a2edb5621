/*
 * Builds the real main frame inside an EditorFixture and compares its menus, actions, tool bar,
 * status panes, look and closing behaviour with literal expected values. The stored profile is
 * cleared before each run, and tests of persistence destroy one fixture and build a second on the
 * same profile. Modal dialogs are answered by a zero timer queued before the action is triggered,
 * because trigger() returns only after the dialog has closed. Messages to the user are recorded in
 * the fixture's shown list, and replies are queued in its answers list before the call that asks.
 */
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include "editor_fixture.h"
#include "platform/named_lock.h"
#include "ui/commands/batch_controller.h"
#include "ui/commands/file_commands.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/dialogs/tool_bar_customize.h"
#include "ui/profile/profile.h"
#include "ui/window/caret_indicator.h"
#include "ui/window/status_panes.h"

using tzo::MessageAnswer;
using tzo::OperatingMode;
using tzo::ui::CaretEndTracker;
using tzo::ui::Look;
using tzo::ui::StatusPanes;
using tzo::ui::test::EditorFixture;

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test
// itself: it supplies the rows for the slot of the same name, which then runs once per row.
class MainFrameTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void menusHoldTheCommandsInOrder();
    void commandsCarryShortcutsPromptsAndTips_data();
    void commandsCarryShortcutsPromptsAndTips();
    void toolBarHoldsTheStandardButtons();
    void statusPanesSitInOrder();
    void modeTextFollowsTheSetting_data();
    void modeTextFollowsTheSetting();
    void menuPromptIsNotOverwritten();
    void caretEndFollowsTheMovedEnd_data();
    void caretEndFollowsTheMovedEnd();
    void caretPaneText_data();
    void caretPaneText();
    void lookIsStoredAtFirstStartAndOnChoice();
    void storedLooksWithoutMenuItem_data();
    void storedLooksWithoutMenuItem();
    void customizeHidesButtonsAndShowsLabels();
    void aboutShowsTheProgramsDialog();
    void closeWithoutChangesAsksNothing();
    void closeWithChangesAndCancelKeepsTheText();
    void closeWithChangesAndOkEmptiesTheText();
    void closeDuringABatchWaitsForTheWorker();
    void closeWhileTheWorkerAsksStillAnswersIt();
};

// Qt Test calls this before each test function and again before each data row. The profile and the
// ini file outlive a fixture, so without the clearing a look stored by one test, such as 216,
// would be found by the next one and its start would no longer be a first start.
void MainFrameTest::init() {
    tzo::ui::openProfile()->clear();
    QFile::remove(tzo::ui::test::scratchPath("tzoEditor.ini"));
}

namespace {

// The items a user sees (recent-file entries stay hidden while unused).
QStringList menuTexts(const QList<QAction*>& actions) {
    QStringList texts;
    for (const QAction* action : actions) {
        // Visibility is tested before the separator check, so a hidden separator leaves no bar in
        // the result either.
        if (!action->isVisible()) {
            continue;
        }
        // The text keeps its mnemonic and trailing dots, so expected lists must spell out "(&N)"
        // and "...".
        texts.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    return texts;
}

// Matches the whole title, mnemonic included, and returns null when no top-level entry has it.
QMenu* topMenu(QMainWindow& frame, const QString& title) {
    for (QAction* action : frame.menuBar()->actions()) {
        if (action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

}  // namespace

// Submenus are reached by position, so moving an entry in the menus means changing both the
// expected lists and the indexes used here.
void MainFrameTest::menusHoldTheCommandsInOrder() {
    EditorFixture editor;
    QCOMPARE(menuTexts(editor.frame().menuBar()->actions()),
             QStringList({"ファイル(&F)", "編集(&E)", "表示(&V)", "文字コード(&C)", "設定(&S)",
                          "ヘルプ(&H)"}));
    QCOMPARE(menuTexts(topMenu(editor.frame(), "ファイル(&F)")->actions()),
             QStringList({"新規作成(&N)", "開く(&O)...", "上書き保存(&S)",
                          "名前を付けて保存(&A)...", "|", "ロック(&L)", "|", "最近使ったファイル",
                          "|", "アプリケーションの終了(&X)"}));
    QCOMPARE(
        menuTexts(topMenu(editor.frame(), "編集(&E)")->actions()),
        QStringList({"元に戻す(&U)", "やり直し(&R)", "|", "切り取り(&T)", "コピー(&C)",
                     "貼り付け(&P)", "削除(&P)", "|", "すべて選択(&A)", "日付と時刻(&D)", "|",
                     "検索(&F)", "次を検索(&N)", "前を検索(&V)", "置換(&R)", "行へ移動(&G)..."}));
    QMenu* view = topMenu(editor.frame(), "表示(&V)");
    QCOMPARE(menuTexts(view->actions()),
             QStringList({"ツール バーとドッキング ウィンドウ(&T)", "アプリケーションの外観(&A)",
                          "|", "右端で折り返して表示(&T)", "行番号を表示(&N)", "フォントの設定(&F)",
                          "ズーム(&Z)", "改行コード"}));
    // The index runs over the menu's own list, where hidden entries count too, while menuTexts
    // leaves them out. With the eight entries listed above, size() - 2 is 6, the zoom submenu, and
    // last() is the line break submenu.
    QCOMPARE(menuTexts(view->actions()[view->actions().size() - 2]->menu()->actions()),
             QStringList({"拡大(&I)", "縮小(&O)", "元のサイズに戻す(&R)"}));
    QCOMPARE(menuTexts(view->actions().last()->menu()->actions()),
             QStringList({"CRLF(&C)", "LF(&L)", "CR(&R)"}));
    QCOMPARE(menuTexts(view->actions()[0]->menu()->actions()),
             QStringList({"標準(&T)", "ステータス バー(&S)", "|", "カスタマイズ..."}));
    QMenu* looks = view->actions()[1]->menu();
    QCOMPARE(menuTexts(looks->actions()),
             QStringList({"Windows 2000(&2)", "Office XP(&X)", "Windows XP(&W)", "Office 2003(&3)",
                          "Visual Studio 200&5", "Visual Studio 200&8", "Office 2007(&7)"}));
    // The last look is not a choice in itself but opens a submenu with its four colour schemes.
    QCOMPARE(menuTexts(looks->actions().last()->menu()->actions()),
             QStringList({"ブルー スタイル(&B)", "ブラック スタイル(&L)", "シルバー スタイル(&S)",
                          "アクア スタイル(&A)"}));
    QCOMPARE(menuTexts(topMenu(editor.frame(), "文字コード(&C)")->actions()),
             QStringList({"ANSI", "Unicode", "Unicode big endian", "UTF-8", "|",
                          "指定した文字コードで開き直す"}));
    // The four encodings occur twice: directly in the menu without mnemonics, and with mnemonics
    // in the submenu that reopens the file.
    QCOMPARE(
        menuTexts(topMenu(editor.frame(), "文字コード(&C)")->actions().last()->menu()->actions()),
        QStringList({"ANSI(&A)", "Unicode(&U)", "Unicode big endian(&B)", "UTF-8(&8)"}));
    QCOMPARE(menuTexts(topMenu(editor.frame(), "設定(&S)")->actions()),
             QStringList({"暗号化の設定(&S)"}));
    QCOMPARE(menuTexts(topMenu(editor.frame(), "ヘルプ(&H)")->actions()),
             QStringList({"バージョン情報 tzoEditor(&A)..."}));
}

// Each row finds its command by the full action text. The order of shortcuts within a row matters,
// because lists are compared element by element and Qt treats the first as the primary one, which
// menus display. An empty K{} demands that the command has no shortcut at all.
void MainFrameTest::commandsCarryShortcutsPromptsAndTips_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QKeySequence>>("shortcuts");
    QTest::addColumn<QString>("statusTip");
    QTest::addColumn<QString>("toolTip");
    using K = QList<QKeySequence>;
    QTest::newRow("new") << "新規作成(&N)" << K{QKeySequence("Ctrl+N")} << "新規にファイルを作成"
                         << "新規ファイル";
    QTest::newRow("open") << "開く(&O)..." << K{QKeySequence("Ctrl+O")} << "既存のファイルを開く"
                          << "開く";
    QTest::newRow("save") << "上書き保存(&S)" << K{QKeySequence("Ctrl+S")}
                          << "作業中のファイルを上書きして保存"
                          << "保存";
    QTest::newRow("save as") << "名前を付けて保存(&A)..." << K{}
                             << "作業中のファイルを新しい名前で保存"
                             << "名前をつけて保存";
    QTest::newRow("lock") << "ロック(&L)" << K{QKeySequence("Ctrl+L")}
                          << "暗号化鍵を入力するまでテキストを隠して暗号化しておく"
                          << "ロック";
    QTest::newRow("exit") << "アプリケーションの終了(&X)" << K{}
                          << "アプリケーションを終了し、ファイルの保存を指示"
                          << "終了";
    QTest::newRow("undo") << "元に戻す(&U)"
                          << K{QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}
                          << "直前の操作を元に戻す"
                          << "元に戻す";
    QTest::newRow("redo") << "やり直し(&R)"
                          << K{QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}
                          << "元に戻した操作をやり直す"
                          << "やり直し";
    QTest::newRow("cut") << "切り取り(&T)" << K{QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")}
                         << "選択範囲を切り取ってクリップボードに移動"
                         << "切り取り";
    QTest::newRow("copy") << "コピー(&C)" << K{QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}
                          << "選択範囲をコピーしてクリップボードに保存"
                          << "コピー";
    QTest::newRow("paste") << "貼り付け(&P)" << K{QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}
                           << "クリップボードの内容を挿入"
                           << "貼り付け";
    QTest::newRow("delete") << "削除(&P)" << K{QKeySequence("Del")} << "選択範囲を削除"
                            << "削除";
    QTest::newRow("go to line") << "行へ移動(&G)..." << K{QKeySequence("Ctrl+G")}
                                << "指定した行の先頭へ移動"
                                << "行へ移動";
    // In "Ctrl++" the second plus is the key itself. "Ctrl+=" covers keyboards where plus is typed
    // as Shift and the equals key.
    QTest::newRow("zoom in") << "拡大(&I)" << K{QKeySequence("Ctrl++"), QKeySequence("Ctrl+=")}
                             << "文字を大きく表示 (フォントの設定は変わりません)"
                             << "拡大";
    QTest::newRow("zoom out") << "縮小(&O)" << K{QKeySequence("Ctrl+-")}
                              << "文字を小さく表示 (フォントの設定は変わりません)"
                              << "縮小";
    QTest::newRow("zoom reset") << "元のサイズに戻す(&R)" << K{QKeySequence("Ctrl+0")}
                                << "文字をフォントの設定どおりの大きさで表示"
                                << "元のサイズ";
    QTest::newRow("line numbers") << "行番号を表示(&N)" << K{}
                                  << "テキストの左に行番号を表示/非表示"
                                  << "行番号を表示";
}

void MainFrameTest::commandsCarryShortcutsPromptsAndTips() {
    QFETCH(QString, text);
    QFETCH(QList<QKeySequence>, shortcuts);
    QFETCH(QString, statusTip);
    QFETCH(QString, toolTip);
    EditorFixture editor;
    // The search goes through all levels below the frame, so it finds actions whichever menu or
    // object owns them. When several share a text, the first one found is compared.
    const QList<QAction*> all = editor.frame().findChildren<QAction*>();
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const QAction* a) { return a->text() == text; });
    // Must come before the iterator is dereferenced; on failure QVERIFY leaves the function, so
    // the lines below run with a valid action.
    QVERIFY(found != all.end());
    QCOMPARE((*found)->shortcuts(), shortcuts);
    QCOMPARE((*found)->statusTip(), statusTip);
    QCOMPARE((*found)->toolTip(), toolTip);
}

void MainFrameTest::toolBarHoldsTheStandardButtons() {
    EditorFixture editor;
    QToolBar* bar = editor.frame().standardToolBar();
    QCOMPARE(bar->windowTitle(), QStringLiteral("標準"));
    QCOMPARE(menuTexts(bar->actions()),
             QStringList({"新規作成(&N)", "開く(&O)...", "上書き保存(&S)", "|", "切り取り(&T)",
                          "コピー(&C)", "貼り付け(&P)", "|", "バージョン情報 tzoEditor(&A)..."}));
    // Separators carry no icon and are exempt. For the rest, the action's text is given as the
    // failure message, which tells the button that lacks one.
    for (const QAction* action : bar->actions()) {
        QVERIFY2(action->isSeparator() || !action->icon().isNull(), qPrintable(action->text()));
    }
}

void MainFrameTest::statusPanesSitInOrder() {
    EditorFixture editor;
    StatusPanes& panes = editor.frame().statusPanes();
    // Only direct children are wanted; a label nested inside another status bar widget would upset
    // the count below.
    QList<QLabel*> labels =
        editor.frame().statusBar()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // findChildren follows the order of creation, not the layout, so the labels are sorted by
    // their horizontal position to test what the user sees from left to right.
    std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
    // Checked before any indexing, since the lines below read labels 0 to 6.
    QCOMPARE(labels.size(), 7);
    QCOMPARE(labels[0], panes.messagePane());
    // The second label has no counterpart in StatusPanes compared here; it is recognised only by
    // being disabled.
    QVERIFY(!labels[1]->isEnabled());
    QCOMPARE(labels[2], panes.caretPane());
    QCOMPARE(labels[3], panes.lineBreakPane());
    QCOMPARE(labels[4], panes.capsPane());
    QCOMPARE(labels[5], panes.numPane());
    QCOMPARE(labels[6], panes.scrollPane());
    for (QLabel* label : labels) {
        QVERIFY(!label->accessibleName().isEmpty());
    }
    // The offscreen platform reports no lock keys.
    QCOMPARE(panes.capsPane()->text(), QString());
}

void MainFrameTest::modeTextFollowsTheSetting_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    const QString allFiles = QStringLiteral(
        "レディ：テキスト編集モードが【無効】です。全てのファイルの暗号化、復号化を行います。");
    QTest::newRow("text editing") << 0 << "レディ：テキスト編集モードが【有効】です。";
    QTest::newRow("all files") << 1 << allFiles;
    // The value 2 is cast to the enum as it stands. Any mode other than 0 is expected to show the
    // all-files text, so an odd number in the settings still gives a meaningful pane.
    QTest::newRow("any other value") << 2 << allFiles;
}

void MainFrameTest::modeTextFollowsTheSetting() {
    QFETCH(int, mode);
    QFETCH(QString, text);
    EditorFixture editor;
    // Pins the starting point: with a cleared profile the mode is text editing. The row with mode
    // 0 therefore checks that the text stays, the other two that it changes.
    QCOMPARE(editor.frame().statusPanes().messagePane()->text(),
             StatusPanes::modeText(OperatingMode::textEdit));
    editor.doc().updateSettings(
        [mode](tzo::WorkingSettings& s) { s.mode = static_cast<OperatingMode>(mode); });
    // At once, with no event handled in between: no timer has had its turn.
    QCOMPARE(editor.frame().statusPanes().messagePane()->text(), text);
    // QStatusBar hides its ordinary widgets while a temporary message is up, so the right text
    // alone would not prove that the user can see it.
    QVERIFY(editor.frame().statusPanes().messagePane()->isVisible());
}

void MainFrameTest::menuPromptIsNotOverwritten() {
    EditorFixture editor;
    QMenu* file = topMenu(editor.frame(), "ファイル(&F)");
    // popup() returns at once, unlike exec(), so the test can go on working while the menu is
    // open.
    file->popup(editor.frame().mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(file));
    // Makes the entry current as if the user had pointed at it, which sends its status tip to the
    // frame's status bar.
    file->setActiveAction(editor.frame().actions().fileOpen);
    QTRY_COMPARE(editor.frame().statusBar()->currentMessage(),
                 QStringLiteral("既存のファイルを開く"));
    editor.doc().updateSettings([](tzo::WorkingSettings& s) { s.mode = OperatingMode::allFiles; });
    // Gives timers and queued events 50 ms in which they could wrongly replace the prompt;
    // comparing at once would prove nothing about them.
    QTest::qWait(50);
    QCOMPARE(editor.frame().statusBar()->currentMessage(), QStringLiteral("既存のファイルを開く"));
    // The pane is hidden while the prompt is displayed, so the mode change made under it must wait
    // to be seen.
    QVERIFY(!editor.frame().statusPanes().messagePane()->isVisible());
    file->close();
    // Ends the temporary message, which brings the ordinary panes back. The mode text must then be
    // the new one: the change made behind the prompt was held back, not lost.
    editor.frame().statusBar()->clearMessage();
    QTRY_VERIFY(editor.frame().statusPanes().messagePane()->isVisible());
    QTRY_COMPARE(editor.frame().statusPanes().messagePane()->text(),
                 StatusPanes::modeText(OperatingMode::allFiles));
}

// The tracker gets only the start and end of a selection and has to work out at which end the
// caret is. The end that differs from the previous pair is the one that moved, so {3,3} followed
// by {3,6} puts the caret at 6, and {6,6} followed by {2,6} puts it at 2.
void MainFrameTest::caretEndFollowsTheMovedEnd_data() {
    QTest::addColumn<QList<int>>("selections");  // start, end pairs, in order
    QTest::addColumn<int>("caret");              // after the last one
    QTest::newRow("nothing moved") << QList<int>{3, 3, 3, 3} << 3;
    QTest::newRow("end moved right") << QList<int>{3, 3, 3, 6} << 6;
    QTest::newRow("start moved left") << QList<int>{6, 6, 2, 6} << 2;
    // Both numbers change here, but the old start 4 is now the end. It is the fixed anchor, and
    // the caret has crossed it to 1.
    QTest::newRow("flipped over the anchor") << QList<int>{4, 8, 1, 4} << 1;
    // Neither 4 nor 8 survives in the new pair, so there is no anchor to go by and the end, 12, is
    // expected.
    QTest::newRow("both moved elsewhere") << QList<int>{4, 8, 10, 12} << 12;
}

void MainFrameTest::caretEndFollowsTheMovedEnd() {
    QFETCH(QList<int>, selections);
    QFETCH(int, caret);
    // One tracker takes all the pairs of a row, because each answer depends on the pair given
    // before it.
    CaretEndTracker tracker;
    int position = -1;
    // Steps through the list two numbers at a time; the bound i + 1 keeps the second read inside
    // the list. Only the result of the last pair is kept for the comparison.
    for (qsizetype i = 0; i + 1 < selections.size(); i += 2) {
        position = tracker.caretPosition(selections[i], selections[i + 1]);
    }
    QCOMPARE(position, caret);
}

void MainFrameTest::caretPaneText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");  // key names pressed after the caret went to the end
    QTest::addColumn<QString>("pane");
    QTest::newRow("empty text") << QString() << QStringList() << "1 行, 1 桁, 総行数 1";
    // Rows and columns count from one: behind the four characters of "defg" the caret is in column
    // 5 of row 2.
    QTest::newRow("end of second line") << "abc\ndefg" << QStringList() << "2 行, 5 桁, 総行数 2";
    // The text has 11 characters. Three steps left from the end put the caret at offset 8, hence
    // column 9, although the selection still ends at 11.
    QTest::newRow("selected right to left")
        << "hello world" << QStringList({"Shift+Left", "Shift+Left", "Shift+Left"})
        << "1 行, 9 桁, 総行数 1";
    // Home goes to offset 0 and two steps right lead to offset 2, hence column 3; here the caret
    // is at the right end of the selection.
    QTest::newRow("extended to the right")
        << "hello world" << QStringList({"Home", "Shift+Right", "Shift+Right"})
        << "1 行, 3 桁, 総行数 1";
}

void MainFrameTest::caretPaneText() {
    QFETCH(QString, text);
    QFETCH(QStringList, keys);
    QFETCH(QString, pane);
    EditorFixture editor;
    editor.editor().setPlainText(text);
    editor.editor().moveCursor(QTextCursor::End);
    // Refreshes by direct call, so the test depends on no timer.
    editor.frame().refreshStatus();
    for (const QString& key : keys) {
        QTest::keySequence(&editor.editor(), QKeySequence(key));
        // Refreshing after each key shows the pane every intermediate selection, in the way it
        // would follow a user who types slowly.
        editor.frame().refreshStatus();
    }
    QCOMPARE(editor.frame().statusPanes().caretPane()->text(), pane);
}

// The inner block ends the first editor before the second starts, so the second can know the
// choice only from the profile.
void MainFrameTest::lookIsStoredAtFirstStartAndOnChoice() {
    {
        EditorFixture editor;
        // Merely starting on an empty profile writes the default look, 210, without any choice by
        // the user.
        QCOMPARE(tzo::ui::openProfile()->value("ApplicationLook").toInt(), 210);
        const QAction* checked = editor.frame().actions().lookGroup->checkedAction();
        QVERIFY(checked != nullptr);
        QCOMPARE(checked->text(), QStringLiteral("Visual Studio 200&8"));
        // The palette belongs to the whole application, so it is read before the switch to have
        // something to compare with afterwards.
        const QColor before = QApplication::palette().color(QPalette::Window);
        editor.frame().actions().looks[7]->trigger();  // black
        QCOMPARE(tzo::ui::openProfile()->value("ApplicationLook").toInt(), 216);
        QVERIFY(QApplication::palette().color(QPalette::Window) != before);
    }
    EditorFixture again;
    QCOMPARE(again.frame().look(), Look::office2007Black);
    // The action's data is the same number that is stored in the profile, which ties the checked
    // menu item to the stored 216.
    QCOMPARE(again.frame().actions().lookGroup->checkedAction()->data().toInt(), 216);
}

// The rows hold the stored number and the one expected in use. 219 and 212 are accepted although
// no menu item stands for them, while the unknown 300 falls back to the default 210.
void MainFrameTest::storedLooksWithoutMenuItem_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("applied");
    QTest::newRow("Windows 7") << 219 << 219;
    QTest::newRow("Office 2007 keeping its scheme") << 212 << 212;
    QTest::newRow("not a look") << 300 << 210;
}

void MainFrameTest::storedLooksWithoutMenuItem() {
    QFETCH(int, stored);
    QFETCH(int, applied);
    // Has to be stored before the fixture is built, because the frame takes its look from the
    // profile at its start.
    tzo::ui::openProfile()->setValue("ApplicationLook", stored);
    EditorFixture editor;
    QCOMPARE(static_cast<int>(editor.frame().look()), applied);
    const QAction* checked = editor.frame().actions().lookGroup->checkedAction();
    // One comparison covers both directions: 219 and 212 must leave every item unchecked, and the
    // fallback to 210 must check one.
    QCOMPARE(checked == nullptr, applied != 210);
}

void MainFrameTest::customizeHidesButtonsAndShowsLabels() {
    {
        EditorFixture editor;
        // Runs inside the event loop of the modal dialog that trigger() opens below, when that
        // dialog is the active modal widget.
        QTimer::singleShot(0, [] {
            auto* dialog =
                qobject_cast<tzo::ui::ToolBarCustomizeDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            dialog->buttonList()->item(2)->setCheckState(Qt::Unchecked);  // Save
            dialog->labelsBox()->setChecked(true);
            dialog->accept();
        });
        editor.frame().actions().viewCustomize->trigger();
        // Unchecking takes the action off the tool bar's list altogether; it does not just hide
        // the button.
        QVERIFY(!editor.frame().standardToolBar()->actions().contains(
            editor.frame().actions().fileSave));
        QCOMPARE(editor.frame().standardToolBar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
    // A new editor on the same profile must come up with the customized bar. Only Save is gone:
    // the separator that followed it still stands between Open and Cut.
    EditorFixture again;
    QCOMPARE(menuTexts(again.frame().standardToolBar()->actions()),
             QStringList({"新規作成(&N)", "開く(&O)...", "|", "切り取り(&T)", "コピー(&C)",
                          "貼り付け(&P)", "|", "バージョン情報 tzoEditor(&A)..."}));
    QCOMPARE(again.frame().standardToolBar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

void MainFrameTest::aboutShowsTheProgramsDialog() {
    EditorFixture editor;
    // The caption is copied out while the dialog is open, since trigger() comes back only after it
    // has been accepted.
    QString caption;
    QTimer::singleShot(0, [&caption] {
        auto* dialog = qobject_cast<tzo::ui::CAboutDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        caption = dialog->windowTitle();
        dialog->accept();
    });
    editor.frame().actions().helpAbout->trigger();
    QCOMPARE(caption, QStringLiteral("バージョン情報 tzoEditor"));
}

void MainFrameTest::closeWithoutChangesAsksNothing() {
    EditorFixture editor;
    editor.editor().setPlainText("kept");
    // The text is left in place and only the flag is cleared, so the test shows that the flag
    // decides about the question, not whether there is text.
    editor.editor().document()->setModified(false);
    QVERIFY(editor.frame().close());
    QVERIFY(editor.shown.empty());
}

void MainFrameTest::closeWithChangesAndCancelKeepsTheText() {
    EditorFixture editor;
    QTest::keyClicks(&editor.editor(), "draft");
    // Queued beforehand, because close() asks its question and uses the reply before it returns.
    editor.answers.push_back(MessageAnswer::cancel);
    // close() returns false when the window refuses to close; the window, the text and its
    // modified flag must all be as before.
    QVERIFY(!editor.frame().close());
    QCOMPARE(editor.shown.size(), 1u);
    QCOMPARE(editor.shown[0].text, QStringLiteral("現在のデータを破棄して良いですか？"));
    QCOMPARE(editor.shown[0].style, tzo::MessageStyle::question);
    QVERIFY(editor.frame().isVisible());
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("draft"));
    QVERIFY(editor.editor().document()->isModified());
}

void MainFrameTest::closeWithChangesAndOkEmptiesTheText() {
    EditorFixture editor;
    QTest::keyClicks(&editor.editor(), "draft");
    // No reply is queued, so the fixture's own default applies and lets the window close. The
    // single entry in shown proves that the question was still asked.
    QVERIFY(editor.frame().close());
    QCOMPARE(editor.shown.size(), 1u);
    QVERIFY(!editor.frame().isVisible());
    // The frame is only hidden by closing, not destroyed, so its editor can still be read; the
    // discarded text must be gone from it.
    QCOMPARE(editor.editor().toPlainText(), QString());
}

void MainFrameTest::closeDuringABatchWaitsForTheWorker() {
    EditorFixture editor;
    const QString input = tzo::ui::test::scratchPath("batch-input.txt");
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("batch");
    file.close();
    // Another instance's batch holds the lock, so this one waits for it.
    tzo::NamedLock other(tzo::kBatchLockName);
    std::error_code error;
    QVERIFY(other.tryAcquire(error));
    bool finished = false;
    // Connected before the batch starts, so that its end cannot be missed.
    connect(&editor.frame().batchController(), &tzo::ui::BatchController::batchFinished,
            [&finished](bool) { finished = true; });
    QVERIFY(editor.doc().runBatch({input.toStdString()}));
    QVERIFY(editor.doc().batchRunner().running());
    QTRY_VERIFY(editor.frame().progressDialog().isVisible());

    // The first close only asks the batch to stop. The frame notes that it is closing and stays
    // visible, because the worker is still running at this point.
    editor.frame().close();
    QVERIFY(editor.frame().isClosingAfterBatch());
    QVERIFY(editor.frame().isVisible());
    // Handles events until the worker has stopped and the frame has closed itself. The other lock
    // is still held here, so the wait ended through the cancellation and not because the lock came
    // free.
    QTRY_VERIFY(!editor.frame().isVisible());
    QVERIFY(finished);
    QVERIFY(!editor.frame().progressDialog().isVisible());
    QVERIFY(!editor.doc().batchRunner().running());
    // Looks for an output under both possible names, with the extension added and with it
    // replaced; a batch cancelled while waiting must have written neither.
    QVERIFY(!QFile::exists(input + ".tzo"));
    QVERIFY(!QFile::exists(tzo::ui::test::scratchPath("batch-input.tzo")));
}

void MainFrameTest::closeWhileTheWorkerAsksStillAnswersIt() {
    EditorFixture editor;
    // A key of its own, so that no factory-key question comes first.
    editor.doc().updateSettings([](tzo::WorkingSettings& s) {
        s.fileKey = tzo::KeyField{'o', 'w', 'n'};
    });
    QStringList asked;
    // The window is closed while the worker's question is on the screen.
    editor.app().prompt().setResponder([&](const QString& text, tzo::MessageStyle, const QString&) {
        asked.append(text);
        editor.frame().close();
        return MessageAnswer::ok;
    });
    // The file does not exist, which makes the worker fail when it looks up the size and ask the
    // question that this test needs.
    QVERIFY(editor.doc().runBatch({tzo::ui::test::scratchPath("missing.txt").toStdString()}));
    QTRY_VERIFY(!editor.frame().isVisible());
    QVERIFY(!asked.isEmpty());
    // Only the beginning is compared, as the text after the line break is not fixed by this test.
    QVERIFY(
        asked.first().startsWith(QStringLiteral("エラー発生！！：CtzoEditorDoc::getFileSize\n")));
    QVERIFY(!editor.doc().batchRunner().running());
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"
