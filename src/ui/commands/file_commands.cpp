#include "ui/commands/file_commands.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

namespace tzo::ui {

namespace {

QString toQString(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

FileCommands::FileCommands(CtzoEditorDoc& doc, UserPrompt& prompt, QWidget* window)
    : QObject(window), doc_(doc), prompt_(prompt), window_(window) {
    chooser_ = [this](const FileDialogRequest& request) { return runFileDialog(window_, request); };
    // The long part of a load or save runs on the document's worker; its
    // end comes back through this object's event queue.
    doc_.setTextWorkPost([this](std::function<void()> call) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    });
    doc_.setTextCommandEvents(
        {[this](TextCommand) { commandStarted(); },
         [this](const TextCommandOutcome& outcome) { followOutcome(outcome); }});
}

FileCommands::~FileCommands() {
    doc_.setTextCommandEvents({});
    doc_.setTextWorkPost({});
    if (busyShown_) {
        QApplication::restoreOverrideCursor();
    }
}

QString FileCommands::fileFilter() {
    return QStringLiteral("暗号化ファイル(*.tzo);;テキストファイル(*.txt);;すべてのファイル(*)");
}

QString FileCommands::saveAsInitialName(const QString& path) {
    return path.size() < 4 ? QString() : path.left(path.size() - 4);
}

bool FileCommands::confirmDiscard() {
    TextView* view = doc_.textView();
    if (view == nullptr || !view->isModified()) {
        return true;
    }
    if (prompt_.showMessage(kDiscardQuestion, MessageStyle::question) != MessageAnswer::ok) {
        return false;
    }
    clearText();
    return true;
}

void FileCommands::clearText() {
    if (TextView* view = doc_.textView()) {
        view->setText(std::u16string());
        view->setModified(false);
        doc_.textCleared();
    }
}

// The busy cursor while a text is read or written: a large one takes
// seconds, and the pointer can still press the load's "中止".
void FileCommands::commandStarted() {
    if (!std::exchange(busyShown_, true)) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    Q_EMIT busyChanged(true);
}

void FileCommands::followOutcome(const TextCommandOutcome& outcome) {
    if (outcome.result == TextCommandResult::refused && isBusy()) {
        return;  // the running command reports its own end
    }
    if (std::exchange(busyShown_, false)) {
        QApplication::restoreOverrideCursor();
        Q_EMIT busyChanged(false);
    }
    showPathInCaption();
    Q_EMIT commandFinished(outcome);
    // After everything that follows this outcome has drawn it.
    QMetaObject::invokeMethod(this, &FileCommands::runWaitingCalls, Qt::QueuedConnection);
}

void FileCommands::whenIdle(std::function<void()> call) {
    if (!isBusy()) {
        call();
        return;
    }
    waitingCalls_.push_back(std::move(call));
}

void FileCommands::runWaitingCalls() {
    std::vector<std::function<void()>> calls = std::move(waitingCalls_);
    waitingCalls_.clear();
    for (std::function<void()>& call : calls) {
        // A call may start another load, after which the rest wait again.
        whenIdle(std::move(call));
    }
}

void FileCommands::showPathInCaption() {
    window_->setWindowTitle(captionFor(toQString(doc_.docPath())));
}

QString FileCommands::captionFor(const QString& path) {
    // A "[*]" of the path itself is doubled, which the caption shows as it is.
    QString shown = path;
    shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return shown + QStringLiteral("[*] — tzoEditor");
}

QString FileCommands::choose(const FileDialogRequest& request) {
    return chooser_(request);
}

void FileCommands::newFile() {
    if (!confirmDiscard()) {
        return;
    }
    clearText();
    doc_.setDocPath(kUntitledPath);
    showPathInCaption();
}

void FileCommands::open(const QString& path, TextCommandOrigin origin) {
    doc_.openText(path.toStdString(), origin);
}

void FileCommands::openFile() {
    if (!confirmDiscard()) {
        return;
    }
    const QString path =
        choose({FileDialogRequest::Kind::open, QStringLiteral("ファイルを読み込む"), fileFilter(),
                QString(), QString()});
    if (!path.isEmpty()) {
        open(path, TextCommandOrigin::menu);
    }
}

void FileCommands::save() {
    doc_.saveText();
}

void FileCommands::saveAs() {
    const QString path =
        choose({FileDialogRequest::Kind::save, QStringLiteral("ファイルに書き込む"), fileFilter(),
                QStringLiteral("tzo"), saveAsInitialName(toQString(doc_.docPath()))});
    if (!path.isEmpty()) {
        doc_.saveTextAs(path.toStdString());
    }
}

void FileCommands::reopenAs(TextEncoding encoding) {
    TextView* view = doc_.textView();
    if (view == nullptr || isBusy()) {
        return;
    }
    // Unlike New or Open, the text stays until the file is read: a failed
    // reload leaves it as it was.
    if (view->isModified() &&
        prompt_.showMessage(kDiscardQuestion, MessageStyle::question) != MessageAnswer::ok) {
        return;
    }
    doc_.reopenTextAs(encoding);
}

QString runFileDialog(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent, request.title, request.initialPath, request.filter);
    const bool saving = request.kind == FileDialogRequest::Kind::save;
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace tzo::ui
