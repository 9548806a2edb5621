#include "ui/file_commands.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

#include "ui/recent_files.h"

namespace tzo::ui {

namespace {

QString toQString(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The busy cursor while a text is read or written: a large one takes
// seconds, and the pointer can still press the load's "中止".
class WaitCursor final {
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

FileCommands::FileCommands(CtzoEditorDoc& doc, UserPrompt& prompt, QWidget* window)
    : QObject(window), doc_(doc), prompt_(prompt), window_(window) {
    chooser_ = [this](const FileDialogRequest& request) { return runFileDialog(window_, request); };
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

// The busy state for as long as a load or a save runs, however it ends.
class FileCommands::BusyScope {
  public:
    explicit BusyScope(FileCommands& files) : files_(files) { files_.setBusy(true); }
    ~BusyScope() { files_.setBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    WaitCursor cursor_;
    FileCommands& files_;
};

bool FileCommands::readDocument() {
    BusyScope busy(*this);
    return doc_.fileReadProcess();
}

bool FileCommands::writeDocument(SaveKey saveKey) {
    BusyScope busy(*this);
    return doc_.fileWriteProcess(saveKey);
}

void FileCommands::setBusy(bool busy) {
    busy_ = busy;
    Q_EMIT busyChanged(busy);
}

void FileCommands::showPathInCaption() {
    window_->setWindowTitle(captionFor(toQString(doc_.docPath())));
}

QString FileCommands::captionFor(const QString& path) {
    return path + QStringLiteral(" — tzoEditor");
}

bool FileCommands::setDocPath(const QString& path) {
    return doc_.setDocPath(path.toStdString());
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

void FileCommands::openFile() {
    if (!confirmDiscard()) {
        return;
    }
    const QString savedCaption = window_->windowTitle();
    const QString path =
        choose({FileDialogRequest::Kind::open, QStringLiteral("ファイルを読み込む"), fileFilter(),
                QString(), QString()});
    if (path.isEmpty()) {
        return;
    }
    const std::string previousPath = doc_.docPath();
    if (!setDocPath(path)) {
        return;
    }
    if (readDocument()) {
        showPathInCaption();
        RecentFiles::addRecentFile(path);
    } else {
        doc_.setDocPath(previousPath);
        window_->setWindowTitle(savedCaption);
    }
    if (TextView* view = doc_.textView()) {
        view->setModified(false);
    }
}

void FileCommands::save() {
    if (doc_.docPath().empty()) {
        doc_.setDocPath(kUntitledPath);
    }
    // A failed save leaves the text marked modified, so that closing still
    // asks before the unsaved work goes.
    if (writeDocument()) {
        doc_.textView()->setModified(false);
        showPathInCaption();
    }
}

void FileCommands::saveAs() {
    const QString path =
        choose({FileDialogRequest::Kind::save, QStringLiteral("ファイルに書き込む"), fileFilter(),
                QStringLiteral("tzo"), saveAsInitialName(toQString(doc_.docPath()))});
    if (path.isEmpty()) {
        return;
    }
    const std::string previousPath = doc_.docPath();
    if (!setDocPath(path)) {
        return;
    }
    // Save As is the one way to give a text that came with its own key the
    // key of the settings; Save keeps the key its file was opened with.
    if (writeDocument(SaveKey::settings)) {
        doc_.textView()->setModified(false);
        showPathInCaption();
        // A text saved under a new name is one the user will want back.
        RecentFiles::addRecentFile(path);
    } else {
        // The text still belongs to the file it came from.
        doc_.setDocPath(previousPath);
    }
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
