#include "ui/adapters/text_view_adapter.h"

#include <QAbstractUndoItem>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "platform/reused_pages.h"
#include "platform/scratch_bytes.h"
#include "ui/adapters/line_break_marks.h"
#include "ui/adapters/raw_text_copy.h"
#include "ui/adapters/text_copy.h"

namespace tzo::ui {

namespace {

// Copies of an encrypted text's characters are overwritten before their
// memory goes back to the heap.
void wipeAndRelease(std::u16string& text) {
    secureZeroLarge(text.data(), text.size() * sizeof(char16_t));
    std::u16string().swap(text);
}

using BreakKind = LineBreak;

std::u16string_view viewOf(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.constData()),
            static_cast<std::size_t>(text.size())};
}

// The units as they are: QString::fromUtf16 would take a leading U+FEFF for
// a byte order mark and drop it, and a text read with a mark starts so.
QString toQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

// Where the widget's lines break beyond the text's own breaks.
struct ShownLines {
    // (number of the block after a break, kind of the break) for every break
    // whose kind differs from the text's style, cuts included.
    std::vector<std::pair<int, BreakKind>> marks;
    // The positions of the cuts in long lines, ascending: a new line is
    // shown before the unit at each.
    std::vector<std::size_t> cuts;
};

// `at`, or the unit after it when `at` would split a surrogate pair.
std::size_t wholeCharacterAt(std::u16string_view text, std::size_t at) {
    if (at < text.size() && isLowSurrogate(text[at]) && isHighSurrogate(text[at - 1])) {
        ++at;
    }
    return at;
}

ShownLines planShownLines(std::u16string_view text, BreakKind textKind, std::size_t longLine,
                          std::size_t shownLine) {
    ShownLines shown;
    int blocks = 0;
    std::size_t lineStart = 0;
    const auto cutLine = [&](std::size_t lineEnd) {
        if (lineEnd - lineStart <= longLine) {
            return;
        }
        for (std::size_t cut = wholeCharacterAt(text, lineStart + shownLine); cut < lineEnd;
             cut = wholeCharacterAt(text, cut + shownLine)) {
            ++blocks;
            shown.marks.emplace_back(blocks, BreakKind::shownOnly);
            shown.cuts.push_back(cut);
        }
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        BreakKind kind = BreakKind::crlf;
        const int length = lineBreakAt(text, at, kind);
        if (length == 0) {
            continue;
        }
        cutLine(at);
        ++blocks;
        if (kind != textKind) {
            shown.marks.emplace_back(blocks, kind);
        }
        at += static_cast<std::size_t>(length - 1);
        lineStart = at + 1;
    }
    cutLine(text.size());
    return shown;
}

// The units from `start` to `stop` as the widget takes them: a paragraph
// separator before each cut.
QString shownText(std::u16string_view text, std::size_t start, std::size_t stop,
                  const std::vector<std::size_t>& cuts) {
    auto cut = std::lower_bound(cuts.begin(), cuts.end(), start);
    if (cut == cuts.end() || *cut >= stop) {
        return toQString(text.substr(start, stop - start));
    }
    const auto last = std::lower_bound(cut, cuts.end(), stop);
    QString shown;
    shown.reserve(static_cast<qsizetype>(stop - start) + (last - cut));
    std::size_t from = start;
    for (; cut != last; ++cut) {
        shown.append(reinterpret_cast<const QChar*>(text.data() + from),
                     static_cast<qsizetype>(*cut - from));
        shown.append(QChar(kParagraphSeparator));
        from = *cut;
    }
    shown.append(reinterpret_cast<const QChar*>(text.data() + from),
                 static_cast<qsizetype>(stop - from));
    return shown;
}

// The style of new lines as part of the widget's undo history, so that the
// undo of a conversion of the line breaks gives the old style back with the
// old marks, which are read against it.
class NewLineStyleChange final : public QAbstractUndoItem {
  public:
    NewLineStyleChange(std::function<void(LineBreakStyle)> set, LineBreakStyle before,
                       LineBreakStyle after)
        : set_(std::move(set)), before_(before), after_(after) {}
    void undo() override { set_(before_); }
    void redo() override { set_(after_); }

  private:
    std::function<void(LineBreakStyle)> set_;
    LineBreakStyle before_;
    LineBreakStyle after_;
};

TextViewAdapter::LineBreakMix mixOf(LineBreakStyle style) {
    switch (style) {
        case LineBreakStyle::lf:
            return TextViewAdapter::LineBreakMix::lf;
        case LineBreakStyle::cr:
            return TextViewAdapter::LineBreakMix::cr;
        case LineBreakStyle::crlf:
            break;
    }
    return TextViewAdapter::LineBreakMix::crlf;
}

// Collects the pieces of a text into one string.
class StringSink final : public TextSink {
  public:
    void expect(std::size_t units) override { text_.reserve(units); }
    void append(std::u16string_view piece) override { text_.append(piece); }
    std::u16string take() { return std::move(text_); }

  private:
    std::u16string text_;
};

// The widget's text as it was when taken: its raw text, in which a
// paragraph separator stands for each line break, and, where some line has
// a break of its own, the kind of the break before every block but the
// first. Only reads, so a worker may hand it to its sink. A large text is
// copied into reused pages, a small one into a string.
class RawTextSnapshot final : public TextSource {
  public:
    RawTextSnapshot(QString raw, std::size_t blocks, BreakKind textKind,
                    std::vector<BreakKind> kinds)
        : raw_(std::move(raw)),
          text_(viewOf(raw_)),
          blocks_(blocks),
          textKind_(textKind),
          kinds_(std::move(kinds)) {}
    RawTextSnapshot(ReusedPages::Lease copy, std::size_t blocks, BreakKind textKind,
                    std::vector<BreakKind> kinds)
        : copy_(std::move(copy)),
          text_(static_cast<const char16_t*>(copy_.data()), copy_.size() / sizeof(char16_t)),
          blocks_(blocks),
          textKind_(textKind),
          kinds_(std::move(kinds)) {}
    ~RawTextSnapshot() override { wipeCopy(raw_); }
    RawTextSnapshot(const RawTextSnapshot&) = delete;
    RawTextSnapshot& operator=(const RawTextSnapshot&) = delete;

    void readText(TextSink& sink) const override {
        const std::u16string_view view = text_;
        // A break takes at most two units where the raw text has one.
        sink.expect(view.size() + blocks_);
        if (kinds_.empty()) {
            // Every break is of the text's kind: the sink takes the text in
            // long runs (a progress step each) rather than line by line.
            const std::u16string_view lineBreak = lineBreakText(textKind_);
            for (std::size_t start = 0; start < view.size(); start += kLinesRunUnits) {
                sink.appendLines(view.substr(start, kLinesRunUnits), lineBreak);
            }
            return;
        }
        std::size_t start = 0;
        std::size_t index = 0;
        for (std::size_t at = view.find(kParagraphSeparator); at != std::u16string_view::npos;
             at = view.find(kParagraphSeparator, start)) {
            sink.append(view.substr(start, at - start));
            const BreakKind kind = index < kinds_.size() ? kinds_[index] : textKind_;
            ++index;
            sink.append(lineBreakText(kind));
            start = at + 1;
        }
        sink.append(view.substr(start));
    }

  private:
    // Each run is encoded by a pass of its own shared by the cores; on two
    // cores a 100 MB text took half as long again to encode in runs of
    // 4 Mi units as in runs of 32 Mi, which still give a text of a
    // gigabyte sixteen steps of progress.
    static constexpr std::size_t kLinesRunUnits = std::size_t{1} << 25;

    QString raw_;
    ReusedPages::Lease copy_;
    std::u16string_view text_;
    std::size_t blocks_;
    BreakKind textKind_;
    std::vector<BreakKind> kinds_;
};

}  // namespace

TextViewAdapter::TextViewAdapter(QPlainTextEdit* edit, QObject* parent)
    : QObject(parent), edit_(edit), copyPagesKept_(new QTimer(this)) {
    edit_->installEventFilter(this);
    copyPagesKept_->setSingleShot(true);
    copyPagesKept_->setInterval(kCopyPagesKeptMs);
    connect(copyPagesKept_, &QTimer::timeout, this, [this] { copyPages_->drop(); });
}

QPlainTextEdit* TextViewAdapter::edit() const {
    return edit_;
}

std::u16string TextViewAdapter::text() const {
    StringSink sink;
    readText(sink);
    return sink.take();
}

void TextViewAdapter::readText(TextSink& sink) const {
    snapshot()->readText(sink);
}

std::unique_ptr<const TextSource> TextViewAdapter::snapshot() const {
    const BreakKind textKind = lineBreakOf(newLineStyle_);
    if (!edit_) {
        return std::make_unique<RawTextSnapshot>(QString(), 0, textKind, std::vector<BreakKind>{});
    }
    const QTextDocument* doc = edit_->document();
    std::vector<BreakKind> kinds;
    if (anyLineMarked(*doc)) {
        kinds.reserve(static_cast<std::size_t>(doc->blockCount()));
        BreakKindCache cache(textKind);
        for (QTextBlock block = doc->firstBlock().next(); block.isValid(); block = block.next()) {
            kinds.push_back(cache.before(block));
        }
    }
    const auto blocks = static_cast<std::size_t>(doc->blockCount());
    const std::size_t units = rawTextUnits(*doc);
    if (units <= kRawTextSideBySideUnits) {
        // Pages kept for a large text are given up once it is small.
        copyPages_->drop();
    } else if (ReusedPages::Lease copy = copyPages_->take(units * sizeof(char16_t))) {
        copyRawTextInto(*doc, static_cast<char16_t*>(copy.data()), copy.fresh());
        copyPagesKept_->start();
        return std::make_unique<RawTextSnapshot>(std::move(copy), blocks, textKind,
                                                 std::move(kinds));
    }
    return std::make_unique<RawTextSnapshot>(copyRawText(*doc), blocks, textKind, std::move(kinds));
}

std::vector<int> TextViewAdapter::shownCuts() const {
    std::vector<int> cuts;
    if (!cutLines_ || !edit_) {
        return cuts;
    }
    BreakKindCache cache(lineBreakOf(newLineStyle_));
    const QTextDocument* doc = edit_->document();
    for (QTextBlock block = doc->firstBlock().next(); block.isValid(); block = block.next()) {
        if (cache.before(block) == BreakKind::shownOnly) {
            cuts.push_back(block.position() - 1);
        }
    }
    return cuts;
}

// A text on its way into the widget. A large one goes into a new document
// that the widget shows while it fills, and the old document is kept until
// the new one is complete, so that a stopped load gives the widget its old
// text back. The new document is shown after its first piece: the widget
// lays out every block of a document it is given, which for a full one
// would cost memory for every line. No piece ends between CR and LF or
// inside a surrogate pair.
struct TextViewAdapter::Fill {
    std::u16string text;
    LineBreakStyle style = LineBreakStyle::crlf;
    BreakKind textKind = BreakKind::crlf;
    ShownLines shown;
    bool large = false;
    // A text with cut lines has few, long blocks: laid out all at once it
    // costs little memory, while shown as it fills each of its pieces would
    // be laid out again.
    bool showWhileFilling = true;
    bool complete = true;
    QPointer<QTextDocument> old;
    QPointer<QTextDocument> doc;
    QTextCursor end;
    std::size_t start = 0;
    std::shared_ptr<WorkerWait> waiter;
};

// A worker waiting for its text to be in.
struct TextViewAdapter::WorkerWait {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool result = false;

    void finish(bool complete) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (done) {
                return;
            }
            done = true;
            result = complete;
        }
        ended.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> lock(mutex);
        ended.wait(lock, [this] { return done; });
        return result;
    }
};

TextViewAdapter::~TextViewAdapter() {
    refuseWorkerTexts();
}

std::unique_ptr<TextViewAdapter::Fill> TextViewAdapter::planFill(std::u16string text) const {
    auto fill = std::make_unique<Fill>();
    fill->style = detectLineBreakStyle(text);
    fill->textKind = lineBreakOf(fill->style);
    fill->shown = planShownLines(text, fill->textKind, longLineUnits_, shownLineUnits_);
    fill->large = text.size() > loadPieceUnits_;
    fill->showWhileFilling = fill->shown.cuts.empty();
    fill->text = std::move(text);
    return fill;
}

bool TextViewAdapter::setText(std::u16string text) {
    if (QThread::currentThread() != thread()) {
        return setTextFromWorker(std::move(text));
    }
    if (!edit_) {
        return false;
    }
    std::unique_ptr<Fill> fill = planFill(std::move(text));
    // Only a stop from within the hand-over (a handler of loadProgress)
    // stops a text put in on this thread.
    stopRequested_ = false;
    beginFill(*fill);
    while (fillPiece(*fill)) {
    }
    return endFill(*fill);
}

bool TextViewAdapter::setTextFromWorker(std::u16string text) {
    std::shared_ptr<Fill> fill = planFill(std::move(text));
    const auto waiter = std::make_shared<WorkerWait>();
    fill->waiter = waiter;
    {
        std::lock_guard<std::mutex> guard(refuseMutex_);
        if (refusingWorkers_) {
            return false;
        }
        pendingWait_ = waiter;
    }
    QMetaObject::invokeMethod(
        this, [this, fill] { fillFromWorker(fill); }, Qt::QueuedConnection);
    const bool complete = waiter->wait();
    std::lock_guard<std::mutex> guard(refuseMutex_);
    if (pendingWait_ == waiter) {
        pendingWait_.reset();
    }
    return complete;
}

void TextViewAdapter::fillFromWorker(std::shared_ptr<Fill> fill) {
    if (!edit_) {
        fill->waiter->finish(false);
        return;
    }
    beginFill(*fill);
    fillNextPiece(std::move(fill));
}

// One piece per turn of the event loop: the window repaints, shows the
// progress and takes "中止" in between.
void TextViewAdapter::fillNextPiece(std::shared_ptr<Fill> fill) {
    if (fillPiece(*fill)) {
        QMetaObject::invokeMethod(
            this, [this, fill] { fillNextPiece(fill); }, Qt::QueuedConnection);
        return;
    }
    const bool complete = endFill(*fill);
    fill->waiter->finish(complete);
}

void TextViewAdapter::beginFill(Fill& fill) {
    if (!fill.large) {
        QString content = shownText(fill.text, 0, fill.text.size(), fill.shown.cuts);
        wipeAndRelease(fill.text);
        edit_->setPlainText(content);
        wipeCopy(content);
        return;
    }
    fill.old = edit_->document();
    auto* doc = new QTextDocument(edit_);
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    doc->setDefaultFont(fill.old->defaultFont());
    doc->setDefaultTextOption(fill.old->defaultTextOption());
    doc->setDocumentMargin(fill.old->documentMargin());
    doc->setUndoRedoEnabled(false);
    // Held by the adapter, the old document outlives the switch: the
    // widget's text control deletes only a document that it owns.
    fill.old->setParent(this);
    fill.doc = doc;
    fill.end = QTextCursor(doc);
}

bool TextViewAdapter::fillPiece(Fill& fill) {
    if (!fill.large || fill.start >= fill.text.size()) {
        return false;
    }
    if (!edit_ || !fill.doc || stopRequested_) {
        fill.complete = false;
        return false;
    }
    const std::u16string_view text(fill.text);
    std::size_t stop = std::min(text.size(), fill.start + loadPieceUnits_);
    if (stop < text.size()) {
        const char16_t last = text[stop - 1];
        const char16_t next = text[stop];
        if ((last == u'\r' && next == u'\n') || (isHighSurrogate(last) && isLowSurrogate(next))) {
            ++stop;
        }
    }
    QString piece = shownText(text, fill.start, stop, fill.shown.cuts);
    fill.end.insertText(piece);
    wipeCopy(piece);
    if (fill.start == 0 && fill.showWhileFilling) {
        // With its first piece, so that the caret stays at the start.
        edit_->setDocument(fill.doc);
    }
    fill.start = stop;
    Q_EMIT loadProgress(static_cast<qint64>(stop), static_cast<qint64>(text.size()));
    if (!edit_ || stopRequested_) {
        fill.complete = false;
        return false;
    }
    return fill.start < text.size();
}

bool TextViewAdapter::endFill(Fill& fill) {
    if (fill.large) {
        wipeAndRelease(fill.text);
        fill.end = QTextCursor();
        if (!edit_) {
            delete fill.old.data();  // the new document went with the widget
            return false;
        }
        if (!fill.complete && fill.old) {
            fill.old->setParent(edit_);
            if (fill.showWhileFilling) {
                edit_->setDocument(fill.old);
            }
            delete fill.doc.data();
            return false;
        }
        if (!fill.showWhileFilling) {
            edit_->setDocument(fill.doc);
        }
        delete fill.old.data();
        fill.doc->setUndoRedoEnabled(true);
    }
    if (!edit_) {
        return false;
    }
    markBreaks(*edit_->document(), fill.shown.marks, fill.textKind);
    newLineStyle_ = fill.style;
    cutLines_ = !fill.shown.cuts.empty();
    edit_->setReadOnly(cutLines_);
    edit_->document()->setModified(false);
    Q_EMIT textReplaced(cutLines_);
    return true;
}

void TextViewAdapter::stopLoading() {
    stopRequested_ = true;
}

void TextViewAdapter::acceptLoads() {
    stopRequested_ = false;
}

void TextViewAdapter::refuseWorkerTexts() {
    stopLoading();
    std::lock_guard<std::mutex> guard(refuseMutex_);
    refusingWorkers_ = true;
    if (pendingWait_) {
        pendingWait_->finish(false);
    }
}

void TextViewAdapter::setLongLineLimits(std::size_t longLine, std::size_t shownLine) {
    longLineUnits_ = longLine;
    shownLineUnits_ = shownLine > 0 ? shownLine : 1;
}

bool TextViewAdapter::isModified() const {
    return edit_ && edit_->document()->isModified();
}

void TextViewAdapter::setModified(bool modified) {
    if (edit_) {
        edit_->document()->setModified(modified);
    }
}

TextViewAdapter::LineBreakMix TextViewAdapter::lineBreakMix() const {
    if (!edit_) {
        return mixOf(newLineStyle_);
    }
    const QTextDocument* doc = edit_->document();
    const MixAnswer now{doc, doc->revision(), doc->blockCount(), newLineStyle_, lastMix_.mix};
    if (now.doc != lastMix_.doc || now.revision != lastMix_.revision ||
        now.blocks != lastMix_.blocks || now.style != lastMix_.style) {
        lastMix_ = now;
        lastMix_.mix = scanLineBreaks();
    }
    return lastMix_.mix;
}

TextViewAdapter::LineBreakMix TextViewAdapter::scanLineBreaks() const {
    const QTextDocument& doc = *edit_->document();
    if (!anyLineMarked(doc)) {
        return mixOf(newLineStyle_);
    }
    BreakKindCache kinds(lineBreakOf(newLineStyle_));
    std::optional<BreakKind> seen;
    for (QTextBlock block = doc.firstBlock().next(); block.isValid(); block = block.next()) {
        const BreakKind kind = kinds.before(block);
        if (kind == BreakKind::shownOnly) {
            continue;
        }
        if (seen && *seen != kind) {
            return LineBreakMix::mixed;
        }
        seen = kind;
    }
    switch (seen.value_or(lineBreakOf(newLineStyle_))) {
        case BreakKind::crlf:
            return LineBreakMix::crlf;
        case BreakKind::lf:
            return LineBreakMix::lf;
        case BreakKind::cr:
            return LineBreakMix::cr;
        default:
            // Only breaks that are none of the three (a page's paragraph
            // separator, a frame's mark): no single kind to name.
            return LineBreakMix::mixed;
    }
}

// Unmarked lines follow the style of the text, so only the marked ones are
// edited: a uniform text of a million lines converts at once.
void TextViewAdapter::convertLineBreaks(LineBreakStyle style) {
    if (!edit_ || edit_->isReadOnly()) {
        return;
    }
    QTextDocument* doc = edit_->document();
    const BreakKind newKind = lineBreakOf(style);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    const QPointer<TextViewAdapter> self(this);
    doc->appendUndoItem(new NewLineStyleChange(
        [self](LineBreakStyle set) {
            if (self) {
                self->newLineStyle_ = set;
            }
        },
        newLineStyle_, style));
    BreakKindCache kinds(lineBreakOf(newLineStyle_));
    newLineStyle_ = style;
    if (anyLineMarked(*doc)) {
        for (QTextBlock block = doc->firstBlock().next(); block.isValid(); block = block.next()) {
            if (!block.blockFormat().hasProperty(kBreakBeforeProperty) ||
                kinds.before(block) == BreakKind::shownOnly) {
                continue;
            }
            cursor.setPosition(block.position());
            cursor.setBlockFormat(withBreakBefore(block.blockFormat(), newKind, newKind));
        }
    }
    cursor.endEditBlock();
}

void TextViewAdapter::insertText(const QString& text, InsertedBreaks breaks) {
    if (!edit_ || edit_->isReadOnly()) {
        return;
    }
    const BreakKind textKind = lineBreakOf(newLineStyle_);
    const std::u16string_view view = viewOf(text);
    QTextCursor cursor = edit_->textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    std::size_t start = 0;
    for (std::size_t at = 0; at < view.size(); ++at) {
        BreakKind kind = BreakKind::crlf;
        const int length = lineBreakAt(view, at, kind);
        if (length == 0) {
            continue;
        }
        cursor.insertText(toQString(view.substr(start, at - start)));
        if (breaks == InsertedBreaks::newLines) {
            kind = textKind;
        }
        cursor.insertBlock(withBreakBefore(cursor.blockFormat(), kind, textKind));
        at += static_cast<std::size_t>(length - 1);
        start = at + 1;
    }
    cursor.insertText(toQString(view.substr(start)));
    cursor.endEditBlock();
    edit_->setTextCursor(cursor);
    edit_->ensureCursorVisible();
}

void TextViewAdapter::insertNewLine() {
    if (!edit_ || edit_->isReadOnly()) {
        return;
    }
    const BreakKind textKind = lineBreakOf(newLineStyle_);
    QTextCursor cursor = edit_->textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const QTextBlock next = cursor.block().next();
    if (cursor.atBlockEnd() && next.isValid()) {
        // The line keeps its own break; the empty line after it takes the
        // text's style.
        const BreakKind own = breakBefore(next, textKind);
        cursor.insertBlock(withBreakBefore(cursor.blockFormat(), own, textKind));
        QTextCursor following(cursor.block().next());
        following.setBlockFormat(withBreakBefore(following.blockFormat(), textKind, textKind));
    } else {
        cursor.insertBlock(withBreakBefore(cursor.blockFormat(), textKind, textKind));
    }
    cursor.endEditBlock();
    edit_->setTextCursor(cursor);
    edit_->ensureCursorVisible();
}

bool TextViewAdapter::eventFilter(QObject* watched, QEvent* event) {
    // The event type first: while the widget is being destroyed it still
    // sends events, and it must not be looked at as a QPlainTextEdit then.
    if (event->type() == QEvent::KeyPress && watched == edit_ && !edit_->isReadOnly()) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Shift+Return too: a plain text has no line break of its own kind.
        const Qt::KeyboardModifiers others =
            key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (isReturn && others == Qt::NoModifier) {
            insertNewLine();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tzo::ui
