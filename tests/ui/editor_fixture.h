#pragma once

#include <QApplication>
#include <QFile>
#include <QStatusBar>
#include <QtTest>

#include <algorithm>
#include <deque>
#include <memory>

#include "document/tzo_editor_doc.h"
#include "ui/adapters/prompt_adapter.h"
#include "ui/shell/app.h"
#include "ui/window/editor_view.h"
#include "ui/window/main_frame.h"
#include "ui_test_env.h"

namespace tzo::ui::test {

// A message the editor showed, with the answer the script gave.
struct ShownMessage {
    QString text;
    tzo::MessageStyle style;
};

// The whole editor (document, prompt adapter, main window) on a settings
// file of its own, with every message box answered from a script: queued
// answers first, then OK.
class EditorFixture {
  public:
    explicit EditorFixture(const QString& settingsName = QStringLiteral("tzoEditor.ini"),
                           bool saveSettingsOnExit = true) {
        settingsPath_ = scratchPath(settingsName);
        app_ = std::make_unique<CtzoEditorApp>(
            LaunchOptions{settingsPath_.toStdString(), saveSettingsOnExit});
        app_->prompt().setResponder(
            [this](const QString& text, tzo::MessageStyle style, const QString&) {
                shown.push_back({text, style});
                if (answers.empty()) {
                    return tzo::MessageAnswer::ok;
                }
                const tzo::MessageAnswer answer = answers.front();
                answers.pop_front();
                return answer;
            });
        app_->prompt().setKeyResponder([this](const QString& text, tzo::KeyField& key) {
            keyRequests.push_back(text);
            if (keys.empty() || keys.front().isEmpty()) {
                if (!keys.empty()) {
                    keys.pop_front();
                }
                return tzo::MessageAnswer::cancel;
            }
            const QByteArray typed = keys.front().toLatin1();
            keys.pop_front();
            key.fill(0);
            std::copy_n(typed.begin(), std::min<qsizetype>(typed.size(), 32), key.begin());
            return tzo::MessageAnswer::ok;
        });
        frame().show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame()));
    }

    CtzoEditorApp& app() const { return *app_; }
    CMainFrame& frame() const { return app_->frame(); }
    CtzoEditorDoc& doc() const { return app_->document(); }
    CtzoEditorView& view() const { return *frame().view(); }
    CEditTzo& editor() const { return *view().editor(); }
    const QString& settingsPath() const { return settingsPath_; }
    // Waits until the load or save running now, if any, has reported its
    // outcome; false when it did not within a minute.
    [[nodiscard]] bool waitForFileWork() const {
        return QTest::qWaitFor([this] { return !doc().textBusy(); }, 60'000);
    }
    // Saves the text under `path` as Save As does, and waits for it.
    [[nodiscard]] bool saveAs(const QString& path) const {
        return doc().saveTextAs(path.toStdString()) && waitForFileWork() &&
               doc().docPath() == path.toStdString();
    }
    // Ends the editor as the program does at exit.
    void finish() { app_.reset(); }

    std::deque<tzo::MessageAnswer> answers;
    std::vector<ShownMessage> shown;
    // Keys typed into the key dialog, in turn; an empty one (or none left)
    // presses キャンセル. The dialog's texts as asked.
    std::deque<QString> keys;
    std::vector<QString> keyRequests;

  private:
    QString settingsPath_;
    std::unique_ptr<CtzoEditorApp> app_;
};

}  // namespace tzo::ui::test
