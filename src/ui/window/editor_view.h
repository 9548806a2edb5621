#pragma once

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QWidget>

#include <ctime>
#include <functional>
#include <memory>

#include "document/tzo_editor_doc.h"
#include "formats/text_encoding.h"
#include "ui/window/caret_indicator.h"
#include "ui/window/editor_actions.h"
#include "ui/window/view_zoom.h"

class QMenu;

namespace tzo::ui {

class LineNumberGutter;
class TextViewAdapter;

// The edit control that holds the text: the toolkit's own editing, keyboard,
// mouse, clipboard, input-method and multi-level undo behaviour.
class CEditTzo final : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit CEditTzo(QWidget* parent = nullptr);

    // The block shown at the top of the viewport.
    QTextBlock topBlock() const { return firstVisibleBlock(); }
    // Where `block` lies in the viewport.
    QRectF blockRect(const QTextBlock& block) const {
        return blockBoundingGeometry(block).translated(contentOffset());
    }
    // Room left of the text, for the line numbers.
    void setLeftMargin(int width) { setViewportMargins(width, 0, 0, 0); }
    // Sees every piece of the text handed out by copy, cut or drag.
    void setCopyMarker(std::function<void(QMimeData&)> marker) { copyMarker_ = std::move(marker); }
    // Frees the layout that the toolkit keeps for every line it has laid out
    // once, when the lines are not wrapped: a wrap or a change of width gives
    // each line of the text one (about 260 bytes), kept as long as the line.
    // Text, caret and undo history stay.
    void releaseLineLayouts();

  Q_SIGNALS:
    // The wheel turned with Ctrl held; `angleDelta` in eighths of a degree.
    void zoomWheel(int angleDelta);

  protected:
    // Ctrl + wheel zooms whether or not the text may be changed; the
    // toolkit would zoom only a read-only text, and by changing its font.
    void wheelEvent(QWheelEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    // Unwrapped lines do not depend on the width, so a change of width does
    // not lay every line of the text out again.
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::function<void(QMimeData&)> copyMarker_;
};

// "\r\n%s\r\n" without its breaks: the local time as "%Y/%m/%d %H:%M:%S", or
// "Invalid DateTime" when the time cannot be represented.
QString dateTimeText(std::time_t when);

// The one view of the main window: the edit control over its whole area,
// the edit, font, word-wrap and encoding commands, the caret pane's numbers
// and the context menu. It hands the document its text through a
// TextViewAdapter.
class CtzoEditorView final : public QWidget {
    Q_OBJECT
  public:
    // Shown after a text with lines too long to show whole was loaded.
    static constexpr const char* kLongLinesMessage =
        "とても長い行があるため、読み取り専用で開きました。\n"
        "長い行は一定の長さで区切って表示しています。\n"
        "区切りは表示のためだけのもので、保存してもファイルには書き込まれません。";

    CtzoEditorView(CtzoEditorDoc& doc, UserPrompt& prompt, const EditorActions& actions,
                   QWidget* parent = nullptr);
    ~CtzoEditorView() override;

    CEditTzo* editor() const { return editor_; }
    TextViewAdapter& textView() const { return *textView_; }
    QMenu* contextMenu() const { return contextMenu_; }
    LineNumberGutter& lineNumbers() const { return *lineNumbers_; }
    // The font the user chose, as stored; the editor shows it zoomed.
    const QFont& chosenFont() const { return chosenFont_; }

    // Takes font, word wrap and encoding marks from the settings and puts the
    // caret at the start, as when a text is shown for the first time.
    void initialUpdate();
    // The numbers of the caret pane, from the selection as it is now.
    CaretPosition caretPosition();
    // While a text is loaded or saved, it is read-only and the commands that
    // change it are off.
    void setBusy(bool busy);

  public Q_SLOTS:
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void deleteSelection();
    void selectAll();
    void insertDateTime();
    // Asks for a line with "行へ移動" and puts the caret at its start.
    void goToLine();
    void toggleWordWrap();
    // Shows or hides the line numbers and remembers the choice.
    void showLineNumbers(bool shown);
    void chooseFont();
    void setEncoding(int code);
    // Follows an encoding the loader's check chose.
    void showEncodingMark(TextEncoding encoding);
    // Uses `font` in the editor, at the current zoom, and stores it in the
    // settings.
    void applyFont(const QFont& font);
    void zoomIn();
    void zoomOut();
    void zoomReset();

  private:
    void connectActions();
    // A text with cut lines is read-only: the commands that change the text
    // are off, and the user is told why.
    void followTextReplaced(bool cutLines);
    void enableChangeCommands();
    // Redo is offered only when the editor has something to redo.
    void updateRedo();
    void applyWordWrap(bool wrap);
    void showContextMenu(const QPoint& position);
    void zoomBy(int steps);
    void zoomByWheel(int angleDelta);
    void showChosenFont();

    CtzoEditorDoc& doc_;
    UserPrompt& prompt_;
    const EditorActions& actions_;
    CEditTzo* editor_;
    std::unique_ptr<TextViewAdapter> textView_;
    QMenu* contextMenu_;
    LineNumberGutter* lineNumbers_;
    CaretEndTracker caretEnd_;
    QFont chosenFont_;
    ViewZoom zoom_;
    bool busy_ = false;
};

}  // namespace tzo::ui
