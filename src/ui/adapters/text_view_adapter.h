#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "document/line_breaks.h"
#include "document/text_view.h"
#include "platform/reused_pages.h"

class QPlainTextEdit;
class QTextBlock;
class QTextCursor;
class QTextDocument;
class QTimer;

namespace tzo::ui {

// The document's TextView over the editor's QPlainTextEdit. The widget shows
// every line break (CR LF, LF, a lone CR) as a new line; the adapter keeps
// which one each line had, so that the text comes back exactly as the file
// had it. A uniform text costs nothing beyond the widget's own setPlainText:
// only a line whose break differs from the text's first one carries a mark,
// a property of its block format, which the widget's undo restores.
class TextViewAdapter final : public QObject, public TextView {
    Q_OBJECT

  public:
    // How insertText treats the line breaks of the inserted text.
    enum class InsertedBreaks {
        asWritten,  // each keeps its own kind ("\r\n" stays CR LF)
        newLines,   // each becomes a new line of the text's style
    };

    // Watches the Return key of `edit`, so that a new line takes the
    // text's style. The adapter does not own the widget.
    explicit TextViewAdapter(QPlainTextEdit* edit, QObject* parent = nullptr);
    ~TextViewAdapter() override;

    std::u16string text() const override;
    // The widget's text in lines and line breaks, without a copy of it all
    // beyond the widget's raw text.
    void readText(TextSink& sink) const override;
    // The widget's raw text (one copy) and the kinds of its marked breaks,
    // for a worker to read while the widget goes on showing the text.
    std::unique_ptr<const TextSource> snapshot() const override;
    // Replaces the text; the undo history is cleared and the text counts as
    // unmodified, as after loading. A text longer than one load piece goes
    // in piece by piece, with loadProgress after each, so that the window
    // can show how far it is. Called from the document's worker, the text
    // goes in one piece per turn of the event loop, so that the window
    // repaints between them, and the worker waits until it is in. False
    // when stopLoading came meanwhile: the widget then has its old text back.
    //
    // A line longer than the long-line limit is shown cut into lines of the
    // shown-line limit, and the text is then read-only: the widget lays out
    // a line in time that grows with its length at every change, and draws
    // glyphs over each other on lines of many megabytes. The cuts are for
    // the eye only; text() and readText() give the text without them.
    bool setText(std::u16string text) override;
    bool isModified() const override;
    void setModified(bool modified) override;

    // The style a new line takes: the text's first line break, CR LF for a
    // new text and for one without any break.
    LineBreakStyle newLineStyle() const { return newLineStyle_; }

    // The kind of every line break of the text, or mixed; a text without
    // any gives the style its new lines take. The widget's own cuts of long
    // lines are no line breaks.
    enum class LineBreakMix { crlf, lf, cr, mixed };
    LineBreakMix lineBreakMix() const;
    // Makes every line break of the text, and the style of new lines,
    // `style`: one undo step takes it all back.
    void convertLineBreaks(LineBreakStyle style);

    // Replaces the selection by `text` at the caret, as one undo step.
    void insertText(const QString& text, InsertedBreaks breaks = InsertedBreaks::asWritten);
    // What the Return key does: a new line after the caret. At the end of a
    // line, that line keeps its own break and the new empty line gets the
    // text's style.
    void insertNewLine();

    QPlainTextEdit* edit() const;
    // True when the last text had lines too long to show whole.
    bool hasCutLines() const { return cutLines_; }
    // Where the widget's raw text holds a separator that only cuts a long
    // line for showing, ascending; none when no line was cut.
    std::vector<int> shownCuts() const;

    // How many UTF-16 units setText puts in at once (about a tenth of a
    // second's work); small values let tests cut a text anywhere.
    void setLoadPieceUnits(std::size_t units) { loadPieceUnits_ = units > 0 ? units : 1; }
    static constexpr std::size_t kLoadPieceUnits = std::size_t{1} << 20;

    // Lines up to kLongLineUnits stay whole and editable (the widget lays one
    // out in a fraction of a second); longer ones are shown in lines of
    // kShownLineUnits, short enough that even a text of hundreds of
    // megabytes on one line is laid out in seconds. Tests lower both.
    void setLongLineLimits(std::size_t longLine, std::size_t shownLine);
    static constexpr std::size_t kLongLineUnits = 100'000;
    static constexpr std::size_t kShownLineUnits = 10'000;

  public Q_SLOTS:
    // Stops the text that setText is putting in, after the current piece. A
    // stop that comes while the document's worker still prepares the text
    // stops it at its first piece, until acceptLoads().
    void stopLoading();
    // A new load begins: an earlier stop no longer applies.
    void acceptLoads();
    // The window goes: a worker waiting in setText returns false at once, and
    // so does every later call from a worker.
    void refuseWorkerTexts();

  Q_SIGNALS:
    // `done` of `total` units of a large text are in the widget; the last
    // signal of a load has done == total.
    void loadProgress(qint64 done, qint64 total);
    // setText put a text into the widget; `cutLines` as hasCutLines().
    void textReplaced(bool cutLines);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Fill;
    struct WorkerWait;

    bool setTextFromWorker(std::u16string text);
    std::unique_ptr<Fill> planFill(std::u16string text) const;
    // Puts in the whole text of a small fill, or begins a large one.
    void beginFill(Fill& fill);
    // One piece of a large fill; false once there is no further piece.
    bool fillPiece(Fill& fill);
    // The end of a fill: the widget shows the new text, or the old one again.
    bool endFill(Fill& fill);
    void fillFromWorker(std::shared_ptr<Fill> fill);
    void fillNextPiece(std::shared_ptr<Fill> fill);

    bool putInPieces(std::u16string_view text, const std::vector<std::size_t>& cuts);
    LineBreakMix scanLineBreaks() const;

    // The last answer of lineBreakMix and the state of the text it is for:
    // the status bar asks many times a second, and a text with marked lines
    // is looked at line by line.
    struct MixAnswer {
        const QTextDocument* doc = nullptr;
        int revision = -1;
        int blocks = -1;
        LineBreakStyle style = LineBreakStyle::crlf;
        LineBreakMix mix = LineBreakMix::crlf;
    };
    mutable MixAnswer lastMix_;

    QPointer<QPlainTextEdit> edit_;
    LineBreakStyle newLineStyle_ = LineBreakStyle::crlf;
    std::size_t loadPieceUnits_ = kLoadPieceUnits;
    std::size_t longLineUnits_ = kLongLineUnits;
    std::size_t shownLineUnits_ = kShownLineUnits;
    bool cutLines_ = false;
    bool stopRequested_ = false;
    // The worker waiting in setText, if any.
    std::shared_ptr<WorkerWait> pendingWait_;
    bool refusingWorkers_ = false;
    mutable std::mutex refuseMutex_;
    // Where the snapshots of a large text are copied, one after the other:
    // kept while the text is edited, whose recovery copies come at most
    // half a minute apart, and given back a minute after the last copy.
    std::shared_ptr<ReusedPages> copyPages_ = ReusedPages::create();
    QTimer* copyPagesKept_;
    static constexpr int kCopyPagesKeptMs = 60'000;
};

}  // namespace tzo::ui
