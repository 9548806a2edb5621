#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "document/tzo_editor_doc.h"

class QWidget;

namespace tzo::ui {

// What a file dialog is asked to show.
struct FileDialogRequest {
    enum class Kind { open, save };
    Kind kind = Kind::open;
    QString title;
    QString filter;         // Qt's form: "Label (patterns);;…"
    QString defaultSuffix;  // appended to a typed name without one
    QString initialPath;
};

// Shows a file dialog; the chosen path, or empty when it was cancelled.
using FileChooser = std::function<QString(const FileDialogRequest&)>;

// New, Open, Save and Save As, the one "discard changes?" question that
// guards every command about to throw the text away, and the window caption,
// which shows the document's path.
class FileCommands final : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kDiscardQuestion = "現在のデータを破棄して良いですか？";

    FileCommands(CtzoEditorDoc& doc, UserPrompt& prompt, QWidget* window);

    // Tests and other front ends replace the file dialogs.
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    // Asks before a modified text is discarded; on OK the text is emptied.
    // False: the user wants to keep it, the command must stop.
    bool confirmDiscard();
    // Puts the document's path into the window caption.
    void showPathInCaption();
    // The main window's caption for a document: its path, then the
    // program's name, as a desktop names a document's window.
    static QString captionFor(const QString& path);
    // Load the document's path into the text / save the text under it, with
    // the wait cursor; every command that opens or saves a text goes through
    // these.
    bool readDocument();
    bool writeDocument(SaveKey saveKey = SaveKey::text);
    // True while readDocument or writeDocument runs. The window may paint
    // and answer the batch meanwhile, but nothing may start another load or
    // end the text.
    bool isBusy() const { return busy_; }

    static QString fileFilter();
    // The name Save As proposes: the path without its last four characters.
    static QString saveAsInitialName(const QString& path);

  Q_SIGNALS:
    void busyChanged(bool busy);

  public Q_SLOTS:
    void newFile();
    void openFile();
    void save();
    void saveAs();

  private:
    QString choose(const FileDialogRequest& request);
    void clearText();
    bool setDocPath(const QString& path);
    class BusyScope;
    void setBusy(bool busy);

    CtzoEditorDoc& doc_;
    UserPrompt& prompt_;
    QWidget* window_;
    FileChooser chooser_;
    bool busy_ = false;
};

// The toolkit's file dialog, owned by `parent`.
QString runFileDialog(QWidget* parent, const FileDialogRequest& request);

}  // namespace tzo::ui
