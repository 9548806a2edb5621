/*
 * Checks the wording of the editor's dialogs: that a screen reader gets the words a control shows,
 * and that a window caption does not repeat the program's name. A table of dialog names drives
 * both dialog tests; a shared builder creates the dialog for the current row over a fresh editor
 * and passes it to a callback that holds the assertions. Helpers work out the caption as the
 * desktop would show it and collect controls whose accessible name lacks their words. Application
 * setup has to run before the rows, because the caption depends on the application's names.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "editor_fixture.h"
#include "ui/adapters/prompt_adapter.h"
#include "ui/commands/launch_with_files.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/drag_start_dialog.h"
#include "ui/dialogs/find_replace.h"
#include "ui/dialogs/font_dialog.h"
#include "ui/dialogs/go_to_line_dialog.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/dialogs/set_dialog.h"
#include "ui/dialogs/tool_bar_customize.h"

using tzo::ui::test::EditorFixture;

namespace {

const QString kProgram = QStringLiteral("tzoEditor");

// The caption a Linux desktop shows for a window title. Qt's xcb and
// Wayland plugins append " — " and the application display name unless the
// title already ends with it; without a display name set on purpose
// (applicationDisplayName() then follows applicationName()) the title is
// shown as it is.
QString shownCaption(const QString& title) {
    // Qt offers no direct query for whether a display name was set, so the application name is
    // changed for a moment. If the display name changes along with it, it is just the fallback.
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("name-probe"));
    const bool displayNameSet =
        QGuiApplication::applicationDisplayName() != QStringLiteral("name-probe");
    // The real name goes back before the display name is read for the result; otherwise the
    // fallback case would carry the probe's text.
    QCoreApplication::setApplicationName(name);
    const QString display = QGuiApplication::applicationDisplayName();
    // With the display name "tzoEditor" set, a title "X" becomes "X — tzoEditor", while a title
    // that already ends in "tzoEditor" comes back unchanged.
    if (!displayNameSet || title.endsWith(display)) {
        return title;
    }
    return title + QStringLiteral(" — ") + display;
}

// The words a control shows, as a screen reader would read them: without
// the mnemonic marker.
QString shownWords(const QWidget& widget) {
    // Stays empty for a widget that is neither label, button nor group box, and hiddenWords() then
    // skips that widget.
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        text = button->text();
    } else if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) {
        text = group->title();
    }
    // Turns "&Find" into "Find", since the marker picks the shortcut letter and is not part of the
    // spoken name.
    return text.remove(QLatin1Char('&'));
}

QString accessibleName(QWidget& widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
    // A widget without an accessibility interface gets an empty name, so if it shows words it ends
    // up in the list of hidden ones.
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// Every label, button and group title of `dialog` whose words its
// accessible name does not hold, as "words → name".
QStringList hiddenWords(QWidget& dialog) {
    QStringList hidden;
    // findChildren() searches the whole tree below the dialog and also returns widgets that are
    // not visible, so texts on unselected pages or hidden rows are checked too.
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        const QString words = shownWords(*widget);
        if (words.trimmed().isEmpty()) {
            continue;
        }
        const QString name = accessibleName(*widget);
        // The name may say more than the control shows, but the shown words must appear in it
        // unbroken. Comparing for equality would reject a name that adds a hint.
        if (!name.contains(words)) {
            hidden << words + QStringLiteral(" → ") + name;
        }
    }
    return hidden;
}

}  // namespace

// Walks every dialog of the editor, built as the editor builds it, with the
// texts it shows when it asks.
class DialogWordsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase();
    void labelsKeepTheirWordsForScreenReaders_data() { dialogs(); }
    void labelsKeepTheirWordsForScreenReaders();
    void captionNamesTheProgramAtMostOnce_data() { dialogs(); }
    void captionNamesTheProgramAtMostOnce();
    void mainWindowCaptionEndsWithTheProgram();

  private:
    static void dialogs();
    // Builds the dialog named `which` over `editor` and hands it to `check`
    // while it is shown.
    static void withDialog(const QString& which, EditorFixture& editor,
                           const std::function<void(QWidget&)>& check);
};

void DialogWordsTest::initTestCase() {
    // Runs once before the first test and gives the test's application the editor's own setup, on
    // which shownCaption() depends.
    tzo::ui::CtzoEditorApp::setUpApplication(*qApp);
}

void DialogWordsTest::dialogs() {
    QTest::addColumn<QString>("which");
    for (const char* which : {"settings", "progress", "about", "find", "replace", "launch",
                              "tool bar", "font", "message box", "go to line"}) {
        // The row's label is also its value, and withDialog() compares that exact text. A name
        // added here needs a branch there, or the row fails on the null dialog.
        QTest::newRow(which) << QString::fromUtf8(which);
    }
}

void DialogWordsTest::withDialog(const QString& which, EditorFixture& editor,
                                 const std::function<void(QWidget&)>& check) {
    QWidget* frame = &editor.frame();
    // Owns the dialog although the frame is its parent. It is destroyed when this function
    // returns, while the frame still exists, and Qt then takes it off the frame's child list.
    std::unique_ptr<QWidget> dialog;
    if (which == "settings") {
        auto set = std::make_unique<tzo::ui::CSetDialog>(editor.app().prompt(), frame);
        set->fill(&editor.doc());
        dialog = std::move(set);
    } else if (which == "progress") {
        // This dialog comes by reference from the main window, so it is neither owned nor shown
        // here, and the branch returns before the common ending.
        check(editor.frame().progressDialog());
        return;
    } else if (which == "about") {
        dialog = std::make_unique<tzo::ui::CAboutDlg>(frame);
    } else if (which == "find" || which == "replace") {
        dialog = std::make_unique<tzo::ui::FindReplaceDialog>(
            which == "find" ? tzo::ui::FindReplaceDialog::Kind::find
                            : tzo::ui::FindReplaceDialog::Kind::replace,
            frame);
        // Closing must not delete the dialog, because the unique_ptr above already does; both
        // together would free it twice.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    } else if (which == "launch") {
        auto launch = std::make_unique<tzo::ui::CDragApStart>(frame);
        // Both lines are filled with the program's own constants, so the check runs on real
        // wording, including a question for a batch of files.
        launch->setMessageLine(QString::fromUtf8(tzo::ui::launch_messages::kLaunched));
        launch->setPromptLine(
            QString::fromUtf8(tzo::batchQuestion(tzo::BatchListKind::decryptAll)));
        dialog = std::move(launch);
    } else if (which == "tool bar") {
        dialog = std::make_unique<tzo::ui::ToolBarCustomizeDialog>(editor.frame().toolBarLayout(),
                                                                   frame);
    } else if (which == "font") {
        dialog = std::make_unique<tzo::ui::EditorFontDialog>(QFont(), editor.app().prompt(), frame);
    } else if (which == "go to line") {
        dialog = std::make_unique<tzo::ui::GoToLineDialog>(1, 1000, frame);
    } else if (which == "message box") {
        // The adapter's own box, not the fixture's scripted answers.
        tzo::ui::PromptAdapter prompt;
        prompt.setParentWindow(frame);
        bool seen = false;
        // showMessage() does not return until the box is answered, so the check is queued first
        // and runs inside the box's event loop. Capturing by reference works because the locals
        // outlive that call.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            check(*box);
            seen = true;
            box->accept();
        });
        prompt.showMessage("指定されたパスが【フォルダ】です。", tzo::MessageStyle::information,
                           tzo::batch_selection_messages::kFolderCaption);
        // A failed check inside the callback leaves just the callback. This flag also catches the
        // case where the callback never ran to its end.
        QVERIFY(seen);
        return;
    }
    // Reached with a null pointer when the row's name matched no branch; the message then gives
    // that name.
    QVERIFY2(dialog != nullptr, qPrintable(which));
    dialog->show();
    check(*dialog);
}

void DialogWordsTest::labelsKeepTheirWordsForScreenReaders() {
    QFETCH(QString, which);
    EditorFixture editor;
    withDialog(which, editor, [](QWidget& dialog) {
        const QStringList hidden = hiddenWords(dialog);
        // Joins the offending controls into the failure message, so one run shows them all rather
        // than the first.
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral("; "))));
    });
}

void DialogWordsTest::captionNamesTheProgramAtMostOnce() {
    QFETCH(QString, which);
    EditorFixture editor;
    withDialog(which, editor, [](QWidget& dialog) {
        const QString caption = shownCaption(dialog.windowTitle());
        // No mention at all is accepted. A title that starts with the program's name but does not
        // end with it would count two once the desktop's suffix is added, and fail.
        QVERIFY2(caption.count(kProgram) <= 1, qPrintable(caption));
    });
}

void DialogWordsTest::mainWindowCaptionEndsWithTheProgram() {
    EditorFixture editor;
    // windowTitle() returns the raw title, so Qt's "[*]" placeholder for the modified mark is
    // still in the expected text.
    QCOMPARE(shownCaption(editor.frame().windowTitle()), QStringLiteral("無題.tzo[*] — tzoEditor"));
}

QTEST_MAIN(DialogWordsTest)
#include "dialog_words_test.moc"
