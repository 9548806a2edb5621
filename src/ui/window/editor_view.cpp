/*
 * Shows the document's text in a QPlainTextEdit and carries out the editing, view and encoding
 * commands on it. Triggered actions reach the slots of CtzoEditorView, which change the control
 * and, for wrap, font and encoding, write the choice to the document's settings. In the other
 * direction the document reaches the control through the text view registered in the constructor,
 * and reports encodings through a listener; the destructor takes both back. initialUpdate brings
 * the stored settings into the control and the check marks. Whether the text may be changed is
 * decided in one place, from the busy state and from lines that were cut.
 */
#include "ui/window/editor_view.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/free_memory.h"
#include "ui/adapters/text_view_adapter.h"
#include "ui/dialogs/font_dialog.h"
#include "ui/dialogs/go_to_line_dialog.h"
#include "ui/window/font_mapping.h"
#include "ui/window/line_number_gutter.h"

namespace tzo::ui {

CEditTzo::CEditTzo(QWidget* parent) : QPlainTextEdit(parent) {
    setAccessibleName(QStringLiteral("テキスト"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Qt calls this for copy, cut and drag, and owns the result. With no selection data or no marker
// set, the toolkit's data goes out untouched.
QMimeData* CEditTzo::createMimeDataFromSelection() const {
    QMimeData* piece = QPlainTextEdit::createMimeDataFromSelection();
    if (piece == nullptr || !copyMarker_) {
        return piece;
    }
    // The toolkit's own data lists a fixed set of formats, so that added
    // ones would not be offered to other programs: the piece is copied.
    auto* marked = new QMimeData;
    // Copies the bytes of each format first, then frees the original, which belongs to us by now.
    // The marker runs last, on an object that accepts new formats.
    for (const QString& format : piece->formats()) {
        marked->setData(format, piece->data(format));
    }
    delete piece;
    copyMarker_(*marked);
    return marked;
}

// Ctrl with the wheel zooms. The base class must not see the event, or it would scroll or zoom by
// itself as well. The raw angle is passed on, 120 for one notch of a common mouse.
void CEditTzo::wheelEvent(QWheelEvent* event) {
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        Q_EMIT zoomWheel(event->angleDelta().y());
        event->accept();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}

// QPlainTextEdit lays the whole text out again when the width changes, which unwrapped lines do
// not need. The event passed on claims the width was the same before: 800x600 to 900x650 becomes
// 900x600 to 900x650. The base class then only adjusts its scroll bars.
void CEditTzo::resizeEvent(QResizeEvent* event) {
    if (lineWrapMode() == NoWrap && event->oldSize().width() != event->size().width()) {
        QResizeEvent sameWidth(event->size(),
                               QSize(event->size().width(), event->oldSize().height()));
        QPlainTextEdit::resizeEvent(&sameWidth);
        return;
    }
    QPlainTextEdit::resizeEvent(event);
}

// Wrapped text is left alone, since its line breaks depend on the width that a new layout would
// lack.
void CEditTzo::releaseLineLayouts() {
    if (lineWrapMode() != NoWrap) {
        return;
    }
    // A document frees the layouts of its lines only when it gets another
    // document layout. The new one has no width, which unwrapped lines do not
    // need, and starts with no line laid out; the lines in view are laid out
    // again as they are painted.
    QTextDocument* text = document();
    // Still needed for its paint device; setDocumentLayout below deletes it, so it must not be
    // used after that.
    QAbstractTextDocumentLayout* old = text->documentLayout();
    auto* fresh = new QPlainTextDocumentLayout(text);
    // Carried over so that text is measured for the same device and the caret keeps its width; a
    // new layout starts with defaults.
    fresh->setPaintDevice(old->paintDevice());
    fresh->setCursorWidth(cursorWidth());
    {
        // The text does not change: without the block, the change of layout
        // would reach screen readers as the whole text inserted anew.
        const QSignalBlocker quiet(text);
        text->setDocumentLayout(fresh);
    }
    // What the blocked signals would have told the edit control: follow the
    // new layout, size the scroll bars to it, paint again.
    Q_EMIT text->documentLayoutChanged();
    // Has to follow documentLayoutChanged: the control listens to the new layout only after that
    // signal.
    Q_EMIT fresh->documentSizeChanged(fresh->documentSize());
    fresh->requestUpdate();
    returnFreeMemory();
}

// Gives local time such as "2024/03/05 09:07:02". If the time cannot be converted, or does not fit
// the buffer, the fixed text below is returned instead, so the caller always has something to
// insert.
QString dateTimeText(std::time_t when) {
    std::tm local{};
    char text[64];
    if (localtime_r(&when, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local) == 0) {
        return QStringLiteral("Invalid DateTime");
    }
    return QString::fromLatin1(text);
}

// The adapter and the gutter both work on `editor_`, a child widget. Members are destroyed before
// the QWidget base deletes its children, so the adapter is gone before the control it points to.
CtzoEditorView::CtzoEditorView(CtzoEditorDoc& doc, UserPrompt& prompt, const EditorActions& actions,
                               QWidget* parent)
    : QWidget(parent),
      doc_(doc),
      prompt_(prompt),
      actions_(actions),
      editor_(new CEditTzo(this)),
      textView_(std::make_unique<TextViewAdapter>(editor_)),
      contextMenu_(new QMenu(QStringLiteral("編集"), this)),
      lineNumbers_(new LineNumberGutter(editor_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor_);
    // Focus given to this view lands in the text.
    setFocusProxy(editor_);

    contextMenu_->addAction(actions.editRedo);
    contextMenu_->addSeparator();
    contextMenu_->addActions({actions.editCut, actions.editCopy, actions.editPaste});
    // Replaces the toolkit's own context menu, whose entries would bypass the shared actions and
    // their enabled state.
    editor_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor_, &QWidget::customContextMenuRequested, this, &CtzoEditorView::showContextMenu);

    connect(editor_, &CEditTzo::zoomWheel, this, &CtzoEditorView::zoomByWheel);
    // Connected before the document learns of the text view, so that no replacement goes
    // unnoticed.
    connect(textView_.get(), &TextViewAdapter::textReplaced, this,
            &CtzoEditorView::followTextReplaced);
    doc_.setTextView(textView_.get());
    // The encoding check runs where the text is loaded: on the worker.
    doc_.setEncodingMarksListener([this](TextEncoding encoding) {
        // A call from the worker is queued to this object's thread, as widgets may be touched only
        // there; a call from that same thread runs at once. With `this` as context, a queued call
        // is dropped if the view is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, encoding] { showEncodingMark(encoding); }, Qt::AutoConnection);
    });
    connectActions();
}

// The document is only referred to and may live on, so it must forget the listener, which captured
// `this`, and the text view. Both happen before the members are destroyed.
CtzoEditorView::~CtzoEditorView() {
    doc_.setEncodingMarksListener({});
    doc_.setTextView(nullptr);
}

// Uses triggered, not toggled: setChecked from code does not emit it, so the slots can set check
// marks without calling themselves again.
void CtzoEditorView::connectActions() {
    connect(actions_.editUndo, &QAction::triggered, this, &CtzoEditorView::undo);
    connect(actions_.editRedo, &QAction::triggered, this, &CtzoEditorView::redo);
    connect(editor_, &QPlainTextEdit::redoAvailable, this, &CtzoEditorView::updateRedo);
    connect(actions_.editCut, &QAction::triggered, this, &CtzoEditorView::cut);
    connect(actions_.editCopy, &QAction::triggered, this, &CtzoEditorView::copy);
    connect(actions_.editPaste, &QAction::triggered, this, &CtzoEditorView::paste);
    connect(actions_.editDelete, &QAction::triggered, this, &CtzoEditorView::deleteSelection);
    connect(actions_.editSelectAll, &QAction::triggered, this, &CtzoEditorView::selectAll);
    connect(actions_.editDateTime, &QAction::triggered, this, &CtzoEditorView::insertDateTime);
    connect(actions_.editGoToLine, &QAction::triggered, this, &CtzoEditorView::goToLine);
    connect(actions_.viewWordWrap, &QAction::triggered, this, &CtzoEditorView::toggleWordWrap);
    connect(actions_.viewFont, &QAction::triggered, this, &CtzoEditorView::chooseFont);
    connect(actions_.viewLineNumbers, &QAction::triggered, this, &CtzoEditorView::showLineNumbers);
    connect(actions_.viewZoomIn, &QAction::triggered, this, &CtzoEditorView::zoomIn);
    connect(actions_.viewZoomOut, &QAction::triggered, this, &CtzoEditorView::zoomOut);
    connect(actions_.viewZoomReset, &QAction::triggered, this, &CtzoEditorView::zoomReset);
    const QList<QAction*> encodings = actions_.encodingActions();
    // The index is the stored code, and the lambda keeps its own copy of it.
    for (int code = 0; code < encodings.size(); ++code) {
        connect(encodings[code], &QAction::triggered, this, [this, code] { setEncoding(code); });
    }
}

// Marks are set directly, without running the commands, so nothing is written back to the
// settings. The caret goes to the start, and the tracker forgets the old selection, so that the
// next caret report is not compared with it.
void CtzoEditorView::initialUpdate() {
    const WorkingSettings settings = doc_.settings();
    chosenFont_ = fontFromLogFont(settings.font);
    showChosenFont();
    applyWordWrap(settings.wordWrap != 0);
    actions_.viewWordWrap->setChecked(settings.wordWrap != 0);
    const bool numbered = readStoredLineNumbers();
    actions_.viewLineNumbers->setChecked(numbered);
    lineNumbers_->setShown(numbered);
    showEncodingMark(static_cast<TextEncoding>(settings.encoding));
    QTextCursor start = editor_->textCursor();
    start.movePosition(QTextCursor::Start);
    editor_->setTextCursor(start);
    caretEnd_.reset();
    editor_->setFocus();
}

// Finds the text block at the reported end of the selection, then the display line within it. Each
// call also updates `caretEnd_`, which compares the selection with that of the call before.
CaretPosition CtzoEditorView::caretPosition() {
    const QTextCursor cursor = editor_->textCursor();
    const int p = caretEnd_.caretPosition(cursor.selectionStart(), cursor.selectionEnd());
    const QTextDocument* text = editor_->document();
    const QTextBlock block = text->findBlock(p);
    CaretPosition position;
    position.totalLines = text->lineCount();
    if (!block.isValid()) {
        return position;
    }
    const int inBlock = p - block.position();
    int lineInBlock = 0;
    int lineStart = 0;
    // A block not laid out yet has no lines; it counts as one line that starts at the block's
    // first character.
    if (const QTextLayout* layout = block.layout(); layout != nullptr && layout->lineCount() > 0) {
        const QTextLine line = layout->lineForTextPosition(inBlock);
        if (line.isValid()) {
            lineInBlock = line.lineNumber();
            lineStart = line.textStart();
        }
    }
    // For a block whose first display line is 4 (from 0), with the caret at 25 and its second part
    // starting at 20, the line is 4 + 1 + 1 = 6 and the column 25 - 20 + 1 = 6.
    position.line = block.firstLineNumber() + lineInBlock + 1;
    position.column = inBlock - lineStart + 1;
    return position;
}

void CtzoEditorView::setBusy(bool busy) {
    busy_ = busy;
    enableChangeCommands();
}

// Either reason is enough, so the end of a busy spell does not unlock a text with cut lines.
// Read-only is set before updateRedo, which reads it. Redo is not in the list because it also
// depends on the undo history.
void CtzoEditorView::enableChangeCommands() {
    const bool unchangeable = busy_ || textView_->hasCutLines();
    editor_->setReadOnly(unchangeable);
    for (QAction* change : {actions_.editUndo, actions_.editCut, actions_.editPaste,
                            actions_.editDelete, actions_.editDateTime, actions_.editReplace}) {
        change->setEnabled(!unchangeable);
    }
    updateRedo();
}

void CtzoEditorView::followTextReplaced(bool cutLines) {
    // A large text was shown while it came in, and the lines in the first
    // view then were laid out for a width.
    editor_->releaseLineLayouts();
    enableChangeCommands();
    if (cutLines) {
        prompt_.showMessage(kLongLinesMessage, MessageStyle::information);
    }
}

// Asks the document instead of taking the signal's argument, so it gives the right answer from
// enableChangeCommands too.
void CtzoEditorView::updateRedo() {
    actions_.editRedo->setEnabled(!editor_->isReadOnly() && editor_->document()->isRedoAvailable());
}

void CtzoEditorView::undo() {
    editor_->undo();
    editor_->setFocus();
}

void CtzoEditorView::redo() {
    editor_->redo();
    editor_->setFocus();
}

void CtzoEditorView::cut() {
    editor_->cut();
    editor_->setFocus();
}

void CtzoEditorView::copy() {
    editor_->copy();
    editor_->setFocus();
}

void CtzoEditorView::paste() {
    editor_->paste();
    editor_->setFocus();
}

void CtzoEditorView::deleteSelection() {
    // A QTextCursor edits the document directly and ignores the control's read-only state, so it
    // is checked here.
    if (editor_->isReadOnly()) {
        return;
    }
    QTextCursor cursor = editor_->textCursor();
    // The Del key is this command's shortcut, so with nothing selected it
    // deletes the character after the caret as the key always does.
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
    } else {
        cursor.deleteChar();
    }
    // textCursor() returned a copy; the control takes up the new caret from here.
    editor_->setTextCursor(cursor);
    editor_->setFocus();
}

void CtzoEditorView::selectAll() {
    editor_->setFocus();
    editor_->selectAll();
    // Selecting all leaves the caret at the end, so this scrolls there.
    editor_->ensureCursorVisible();
}

void CtzoEditorView::insertDateTime() {
    // One undo step; the two line breaks take the text's own style.
    textView_->insertText(QLatin1Char('\n') + dateTimeText(std::time(nullptr)) + QLatin1Char('\n'),
                          TextViewAdapter::InsertedBreaks::newLines);
    editor_->ensureCursorVisible();
}

void CtzoEditorView::goToLine() {
    const CaretPosition here = caretPosition();
    // Both numbers count display lines, as the caret pane does, so with wrapping on one paragraph
    // may span several of them.
    GoToLineDialog dialog(here.line, editor_->document()->lineCount(), this);
    if (dialog.exec() == QDialog::Accepted) {
        moveCaretToLine(*editor_, dialog.chosenLine());
    }
    editor_->setFocus();
}

// The stored setting decides, not the mark that the action has just flipped. `wrap` is read right
// after the update, so updateSettings must run the function before it returns.
void CtzoEditorView::toggleWordWrap() {
    bool wrap = false;
    doc_.updateSettings([&wrap](WorkingSettings& s) {
        s.wordWrap = s.wordWrap != 0 ? 0 : 1;
        wrap = s.wordWrap != 0;
    });
    actions_.viewWordWrap->setChecked(wrap);
    applyWordWrap(wrap);
}

void CtzoEditorView::showLineNumbers(bool shown) {
    lineNumbers_->setShown(shown);
    actions_.viewLineNumbers->setChecked(shown);
    storeLineNumbers(shown);
}

// Does nothing if the mode is already set. When wrapping is turned off, releaseLineLayouts drops
// the layouts; when it is turned on, that call returns at once.
void CtzoEditorView::applyWordWrap(bool wrap) {
    const QPlainTextEdit::LineWrapMode mode =
        wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap;
    if (editor_->lineWrapMode() == mode) {
        return;
    }
    // The same control re-lays its text out, so text, font, modify flag and
    // undo history stay; the caret and the top line are put back by hand.
    const QTextCursor caret = editor_->textCursor();
    // Kept as a block number, since display line numbers change with the mode.
    const int topBlock = editor_->topBlock().blockNumber();
    editor_->setLineWrapMode(mode);
    editor_->releaseLineLayouts();
    editor_->setTextCursor(caret);
    const QTextBlock top = editor_->document()->findBlockByNumber(topBlock);
    // The scroll bar counts display lines. If two blocks above block 10 now take three lines each,
    // its first line is 14; without wrapping, block and line numbers are equal.
    editor_->verticalScrollBar()->setValue(wrap ? top.firstLineNumber() : topBlock);
}

void CtzoEditorView::chooseFont() {
    // Gets the chosen font, not the zoomed one on screen, so zoom never ends up in the stored
    // font.
    EditorFontDialog dialog(chosenFont_, prompt_, this);
    if (dialog.exec() == QDialog::Accepted) {
        applyFont(dialog.chosenFont());
    }
}

void CtzoEditorView::applyFont(const QFont& font) {
    chosenFont_ = font;
    showChosenFont();
    const LogFontField stored = logFontFromFont(font);
    doc_.updateSettings([&stored](WorkingSettings& s) { s.font = stored; });
}

void CtzoEditorView::zoomIn() {
    zoomBy(1);
}

void CtzoEditorView::zoomOut() {
    zoomBy(-1);
}

void CtzoEditorView::zoomReset() {
    zoom_.reset();
    showChosenFont();
}

// Sets the font only if the zoom really changed, which spares a new layout of the text.
void CtzoEditorView::zoomBy(int steps) {
    if (zoom_.zoomBy(steps)) {
        showChosenFont();
    }
}

void CtzoEditorView::zoomByWheel(int angleDelta) {
    zoomBy(zoom_.stepsForWheel(angleDelta));
}

// The one place that sets the control's font: the chosen font as `zoom_` shows it.
void CtzoEditorView::showChosenFont() {
    editor_->setFont(zoom_.shown(chosenFont_));
}

// Stores the code and moves the mark; the text itself is not touched here. The exclusive group
// clears the previous mark.
void CtzoEditorView::setEncoding(int code) {
    doc_.updateSettings([code](WorkingSettings& s) { s.encoding = code; });
    actions_.encodingAction(code)->setChecked(true);
}

// Unlike setEncoding, this changes only the mark and stores nothing.
void CtzoEditorView::showEncodingMark(TextEncoding encoding) {
    actions_.encodingAction(static_cast<int>(encoding))->setChecked(true);
}

// The position comes in viewport coordinates, as usual for scroll areas, so it is mapped from the
// viewport and not from the control's frame.
void CtzoEditorView::showContextMenu(const QPoint& position) {
    contextMenu_->popup(editor_->viewport()->mapToGlobal(position));
}

}  // namespace tzo::ui
