#pragma once

// Texts large enough that loading and saving them take many steps, for tests
// that act while a load or save is under way.
#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "editor_fixture.h"
#include "ui/adapters/text_view_adapter.h"
#include "ui/commands/file_commands.h"
#include "ui/window/status_panes.h"

namespace tzo::ui::test {

// Saves a text of about three million units in lines of `line` and a
// number as `name` (under the editor's settings as they are), and makes
// each piece of its next load a step of its own and the open dialog answer
// `name`. The window then holds the text unmodified under `name`. Empty when
// the save failed.
inline QString saveLongText(EditorFixture& editor, const QString& name, const QString& line) {
    std::u16string text;
    for (int i = 0; text.size() < 3'000'000; ++i) {
        text += line.toStdU16String() + QString::number(i).toStdU16String() + u"\r\n";
    }
    editor.view().textView().setText(text);
    const QString path = scratchPath(name);
    if (!editor.saveAs(path)) {
        return {};
    }
    editor.view().textView().setLoadPieceUnits(100'000);
    editor.frame().fileCommands().setFileChooser([path](const FileDialogRequest&) { return path; });
    return path;
}

// Runs `act` once, from the event loop, when the progress bar first shows
// `step`.
inline void onFirstProgressOf(EditorFixture& editor, const QString& step,
                              std::function<void()> act) {
    QProgressBar* bar = editor.frame().statusPanes().fileProgressBar();
    auto done = std::make_shared<bool>(false);
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [bar, step, act, done] {
        if (bar->format() == step && !std::exchange(*done, true)) {
            QTimer::singleShot(0, bar, act);
        }
    });
}

// Runs `act` on the UI thread when the worker first reports `step`, and
// holds the worker there until `act` has run: the load or save is still
// under way whenever the UI thread gets to it, however fast the rest goes.
inline void onFirstReportOf(EditorFixture& editor, TextFileStep step, std::function<void()> act) {
    auto shown = editor.doc().progressListener();
    auto reported = std::make_shared<bool>(false);  // touched by the worker only
    QObject* uiThread = &editor.frame();
    editor.doc().setProgressListener([shown, step, act, reported, uiThread](
                                         TextFileStep now, std::int64_t done, std::int64_t total) {
        const bool goOn = !shown || shown(now, done, total);
        if (now == step && !std::exchange(*reported, true)) {
            auto ran = std::make_shared<std::promise<void>>();
            std::future<void> ranOnce = ran->get_future();
            QMetaObject::invokeMethod(
                uiThread,
                [act, ran] {
                    act();
                    ran->set_value();
                },
                Qt::QueuedConnection);
            ranOnce.wait_for(std::chrono::seconds(60));
        }
        return goOn;
    });
}

}  // namespace tzo::ui::test
