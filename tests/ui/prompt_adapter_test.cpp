/*
 * Checks how a message request made on a worker thread reaches the UI thread and returns as an
 * answer. Three cases install a responder, a function that takes the place of the message box, and
 * record what it was given; the last one lets the box appear and presses a button from a timer.
 * Two ways of ending the questions are set apart: answerWithoutAsking() settles calls from both
 * threads without the responder, while stopAsking() does so for the worker and still lets the UI
 * thread ask. The cases with a worker share locals with it by reference and join it before they
 * compare its answers.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <thread>

#include "ui/adapters/prompt_adapter.h"

using tzo::MessageAnswer;
using tzo::MessageStyle;
using tzo::ui::PromptAdapter;

// QTest keeps the cells of a data table as QVariant, so the types used as columns in
// boxFollowsTheStyle_data() have to be known to the meta-type system.
Q_DECLARE_METATYPE(MessageStyle)
Q_DECLARE_METATYPE(QMessageBox::Icon)
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)
Q_DECLARE_METATYPE(QMessageBox::StandardButton)
Q_DECLARE_METATYPE(MessageAnswer)

class PromptAdapterTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void workerWaitsForTheAnswerGivenOnTheUiThread();
    void closingAnswersAWaitingWorkerWithoutAsking();
    void endingDocumentStillLetsTheUiThreadAsk();
    void boxFollowsTheStyle_data();
    void boxFollowsTheStyle();
};

void PromptAdapterTest::workerWaitsForTheAnswerGivenOnTheUiThread() {
    PromptAdapter adapter;
    QThread* answeredOn = nullptr;
    QString shownText;
    QString shownCaption;
    // Answers ok for the question style alone, so the ok compared below also proves that the style
    // arrived unchanged.
    adapter.setResponder([&](const QString& text, MessageStyle style, const QString& caption) {
        answeredOn = QThread::currentThread();
        shownText = text;
        shownCaption = caption;
        return style == MessageStyle::question ? MessageAnswer::ok : MessageAnswer::cancel;
    });

    std::atomic<bool> done{false};
    MessageAnswer answer = MessageAnswer::cancel;
    std::thread worker([&] {
        answer = adapter.showMessage("現在のデータを破棄して良いですか？", MessageStyle::question);
        done = true;
    });
    // A plain join here would block the event loop of the very thread that has to give the answer,
    // and both threads would wait for each other. The macro keeps processing events until the flag
    // is set, for ten seconds at the longest.
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
    worker.join();

    QCOMPARE(answer, MessageAnswer::ok);
    QCOMPARE(answeredOn, QThread::currentThread());
    QCOMPARE(shownText, QStringLiteral("現在のデータを破棄して良いですか？"));
    // The worker passed no caption, so this is the default one.
    QCOMPARE(shownCaption, QStringLiteral("tzoEditor"));
}

void PromptAdapterTest::closingAnswersAWaitingWorkerWithoutAsking() {
    PromptAdapter adapter;
    bool asked = false;
    adapter.setResponder([&](const QString&, MessageStyle, const QString&) {
        asked = true;
        return MessageAnswer::ok;
    });

    // The UI thread handles no events here, as while it tears the window
    // down: the worker must still get its answer.
    MessageAnswer question = MessageAnswer::ok;
    // Both variables start as the opposite of the expected answer, so a value that was never
    // assigned cannot pass.
    MessageAnswer notice = MessageAnswer::cancel;
    std::thread worker([&] {
        question = adapter.showMessage("q", MessageStyle::question, "tzoEditor  確認");
        notice = adapter.showMessage("n", MessageStyle::error);
    });
    // The worker may or may not have made its first call by now. Both orders must work, because no
    // event is processed before the join.
    adapter.answerWithoutAsking();
    worker.join();
    // Delivers any request still queued for this thread; a late one must not reach the responder
    // either.
    QCoreApplication::processEvents();

    // With nobody asked, a question counts as cancelled, while a notice that offers just OK counts
    // as acknowledged.
    QCOMPARE(question, MessageAnswer::cancel);
    QCOMPARE(notice, MessageAnswer::ok);
    QVERIFY(!asked);
    QCOMPARE(adapter.showMessage("on the UI thread", MessageStyle::question),
             MessageAnswer::cancel);
    QVERIFY(!asked);
}

void PromptAdapterTest::endingDocumentStillLetsTheUiThreadAsk() {
    PromptAdapter adapter;
    QStringList asked;
    adapter.setResponder([&](const QString& text, MessageStyle, const QString&) {
        asked << text;
        return MessageAnswer::ok;
    });
    MessageAnswer question = MessageAnswer::ok;
    std::thread worker(
        [&] { question = adapter.showMessage("from the worker", MessageStyle::question); });
    // Unlike answerWithoutAsking(), this leaves the responder in use for calls made on the UI
    // thread, which the second call below relies on.
    adapter.stopAsking();
    worker.join();
    QCoreApplication::processEvents();

    QCOMPARE(question, MessageAnswer::cancel);
    QCOMPARE(adapter.showMessage("settings not saved", MessageStyle::question), MessageAnswer::ok);
    QCOMPARE(asked, QStringList{QStringLiteral("settings not saved")});
}

// The adapter's own box, seen once; every other test answers by script.
void PromptAdapterTest::boxFollowsTheStyle_data() {
    // A row holds the style, the icon and buttons the box must show, the button to press and the
    // answer it must give. The question style has two rows because it is the one that offers
    // Cancel.
    QTest::addColumn<MessageStyle>("style");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QMessageBox::StandardButtons>("buttons");
    QTest::addColumn<QMessageBox::StandardButton>("pressed");
    QTest::addColumn<MessageAnswer>("answer");

    const QMessageBox::StandardButtons ok = QMessageBox::Ok;
    const QMessageBox::StandardButtons okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    QTest::newRow("plain") << MessageStyle::plain << QMessageBox::NoIcon << ok << QMessageBox::Ok
                           << MessageAnswer::ok;
    QTest::newRow("information") << MessageStyle::information << QMessageBox::Information << ok
                                 << QMessageBox::Ok << MessageAnswer::ok;
    QTest::newRow("error") << MessageStyle::error << QMessageBox::Critical << ok << QMessageBox::Ok
                           << MessageAnswer::ok;
    QTest::newRow("question OK") << MessageStyle::question << QMessageBox::Question << okCancel
                                 << QMessageBox::Ok << MessageAnswer::ok;
    QTest::newRow("question Cancel") << MessageStyle::question << QMessageBox::Question << okCancel
                                     << QMessageBox::Cancel << MessageAnswer::cancel;
}

void PromptAdapterTest::boxFollowsTheStyle() {
    QFETCH(MessageStyle, style);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(QMessageBox::StandardButton, pressed);
    QFETCH(MessageAnswer, answer);

    PromptAdapter adapter;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons seenButtons;
    QString seenTitle;
    // showMessage() does not return until the box is closed, so the look at the box and the click
    // are queued beforehand. The timer fires once the box runs its event loop, and the values are
    // copied out while the box still exists.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        seenIcon = box->icon();
        seenButtons = box->standardButtons();
        seenTitle = box->windowTitle();
        box->button(pressed)->click();
    });
    QCOMPARE(adapter.showMessage("text", style, "tzoEditor  進捗状況"), answer);
    QCOMPARE(seenIcon, icon);
    QCOMPARE(seenButtons, buttons);
    QCOMPARE(seenTitle, QStringLiteral("tzoEditor  進捗状況"));
}

QTEST_MAIN(PromptAdapterTest)
#include "prompt_adapter_test.moc"
