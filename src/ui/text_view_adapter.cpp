#include "ui/text_view_adapter.h"

#include <QAbstractUndoItem>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/code_page.h"

namespace tzo::ui {

namespace {

// Every character the widget turns into a new line. Besides CR LF, LF and a
// lone CR, Qt splits at U+2029 and at its two frame marks; a text holding
// them must come back with them too.
// A cut of a long line, made only for the eye, has no text of its own.
enum class BreakKind : int { crlf, lf, cr, paragraphSeparator, frameStart, frameEnd, shownOnly };

constexpr char16_t kParagraphSeparator = u'\u2029';
constexpr char16_t kFrameStart = u'\uFDD0';
constexpr char16_t kFrameEnd = u'\uFDD1';

// The block format property naming the kind of the line break before the
// block, set only where it differs from the text's style. A block format is
// shared by all blocks that have it and is restored by undo, so the marks
// cost no memory per line and survive any edit and its undo.
constexpr int kBreakBeforeProperty = QTextFormat::UserProperty + 0x1B2;

// The number of characters of the line break at `at` (0 when there is none).
int breakAt(std::u16string_view text, std::size_t at, BreakKind& kind) {
    const char16_t c = text[at];
    // Most units fall between the two groups: one or two comparisons.
    if ((c > u'\r' && c < kParagraphSeparator) ||
        (c != kParagraphSeparator && c != kFrameStart && c != kFrameEnd && c > u'\r')) {
        return 0;
    }
    switch (c) {
        case u'\r':
            if (at + 1 < text.size() && text[at + 1] == u'\n') {
                kind = BreakKind::crlf;
                return 2;
            }
            kind = BreakKind::cr;
            return 1;
        case u'\n':
            kind = BreakKind::lf;
            return 1;
        case kParagraphSeparator:
            kind = BreakKind::paragraphSeparator;
            return 1;
        case kFrameStart:
            kind = BreakKind::frameStart;
            return 1;
        case kFrameEnd:
            kind = BreakKind::frameEnd;
            return 1;
        default:
            return 0;
    }
}

BreakKind kindOf(LineBreakStyle style) {
    switch (style) {
        case LineBreakStyle::lf:
            return BreakKind::lf;
        case LineBreakStyle::cr:
            return BreakKind::cr;
        case LineBreakStyle::crlf:
            break;
    }
    return BreakKind::crlf;
}

std::u16string_view textOf(BreakKind kind) {
    switch (kind) {
        case BreakKind::lf:
            return u"\n";
        case BreakKind::cr:
            return u"\r";
        case BreakKind::paragraphSeparator:
            return u"\u2029";
        case BreakKind::frameStart:
            return u"\uFDD0";
        case BreakKind::frameEnd:
            return u"\uFDD1";
        case BreakKind::shownOnly:
            return {};
        case BreakKind::crlf:
            break;
    }
    return u"\r\n";
}

QTextBlockFormat withBreakBefore(QTextBlockFormat format, BreakKind kind, BreakKind textKind) {
    if (kind == textKind) {
        format.clearProperty(kBreakBeforeProperty);
    } else {
        format.setProperty(kBreakBeforeProperty, static_cast<int>(kind));
    }
    return format;
}

BreakKind breakBefore(const QTextBlock& block, BreakKind textKind) {
    const QVariant kind = block.blockFormat().property(kBreakBeforeProperty);
    return kind.isValid() ? static_cast<BreakKind>(kind.toInt()) : textKind;
}

// The kinds of the breaks before blocks, looked up once per block format.
class BreakKindCache {
  public:
    explicit BreakKindCache(BreakKind textKind) : textKind_(textKind) {}

    BreakKind before(const QTextBlock& block) {
        const auto index = static_cast<std::size_t>(block.blockFormatIndex());
        if (index >= known_.size()) {
            known_.resize(index + 1, kUnknown);
        }
        if (known_[index] == kUnknown) {
            known_[index] = static_cast<int>(breakBefore(block, textKind_));
        }
        return static_cast<BreakKind>(known_[index]);
    }

  private:
    static constexpr int kUnknown = -1;
    BreakKind textKind_;
    std::vector<int> known_;
};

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
        const int length = breakAt(text, at, kind);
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

// Gives the blocks after the marked breaks their kinds, outside the undo
// history.
void markBreaks(QTextDocument& doc, const std::vector<std::pair<int, BreakKind>>& marks,
                BreakKind textKind) {
    if (marks.empty()) {
        return;
    }
    const bool undoEnabled = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    QTextBlock block = doc.firstBlock();
    int number = 0;
    for (const auto& [blockNumber, kind] : marks) {
        for (; number < blockNumber; ++number) {
            block = block.next();
        }
        cursor.setPosition(block.position());
        cursor.setBlockFormat(withBreakBefore(block.blockFormat(), kind, textKind));
    }
    cursor.endEditBlock();
    doc.setUndoRedoEnabled(undoEnabled);
}

// True when some block format of `doc` names a break of its own. Formats
// stay registered after their last block is gone, so a false answer is
// certain and a true one only means the breaks are looked up per block.
bool anyLineMarked(const QTextDocument& doc) {
    const QList<QTextFormat> formats = doc.allFormats();
    for (const QTextFormat& format : formats) {
        if (format.hasProperty(kBreakBeforeProperty)) {
            return true;
        }
    }
    return false;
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

}  // namespace

TextViewAdapter::TextViewAdapter(QPlainTextEdit* edit, QObject* parent)
    : QObject(parent), edit_(edit) {
    edit_->installEventFilter(this);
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
    if (!edit_) {
        sink.expect(0);
        return;
    }
    // The raw text holds the lines in one copy, each block separator standing
    // for the break before the next block.
    const QTextDocument* doc = edit_->document();
    const QString raw = doc->toRawText();
    const std::u16string_view view = viewOf(raw);
    const BreakKind textKind = kindOf(newLineStyle_);
    const bool marked = anyLineMarked(*doc);
    // A break takes at most two units where the raw text has one.
    sink.expect(view.size() + static_cast<std::size_t>(doc->blockCount()));
    BreakKindCache kinds(textKind);
    QTextBlock block = doc->firstBlock();
    std::size_t start = 0;
    for (std::size_t at = view.find(kParagraphSeparator); at != std::u16string_view::npos;
         at = view.find(kParagraphSeparator, start)) {
        sink.append(view.substr(start, at - start));
        BreakKind kind = textKind;
        if (marked) {
            block = block.next();
            kind = block.isValid() ? kinds.before(block) : textKind;
        }
        sink.append(textOf(kind));
        start = at + 1;
    }
    sink.append(view.substr(start));
}

bool TextViewAdapter::setText(std::u16string text) {
    if (!edit_) {
        return false;
    }
    const LineBreakStyle style = detectLineBreakStyle(text);
    const BreakKind textKind = kindOf(style);
    const std::u16string_view view(text);
    const ShownLines shown = planShownLines(view, textKind, longLineUnits_, shownLineUnits_);
    if (view.size() <= loadPieceUnits_) {
        QString content = shownText(view, 0, view.size(), shown.cuts);
        std::u16string().swap(text);
        edit_->setPlainText(content);
        markBreaks(*edit_->document(), shown.marks, textKind);
    } else {
        const bool complete = putInPieces(view, shown.cuts);
        std::u16string().swap(text);
        if (!complete || !edit_) {
            return false;
        }
        markBreaks(*edit_->document(), shown.marks, textKind);
    }
    newLineStyle_ = style;
    cutLines_ = !shown.cuts.empty();
    edit_->setReadOnly(cutLines_);
    edit_->document()->setModified(false);
    Q_EMIT textReplaced(cutLines_);
    return true;
}

// The text goes into a new document that the widget shows while it fills,
// and the old document is kept until the new one is complete, so that a
// stopped load gives the widget its old text back. The new document is
// shown after its first piece: the widget lays out every block of a
// document it is given, which for a full one would cost memory for every
// line. No
// piece ends between CR and LF or inside a surrogate pair. False when the
// load was stopped or the widget went away.
bool TextViewAdapter::putInPieces(std::u16string_view text, const std::vector<std::size_t>& cuts) {
    const QPointer<QTextDocument> old = edit_->document();
    auto* doc = new QTextDocument(edit_);
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    doc->setDefaultFont(old->defaultFont());
    doc->setDefaultTextOption(old->defaultTextOption());
    doc->setDocumentMargin(old->documentMargin());
    doc->setUndoRedoEnabled(false);
    // Held by the adapter, the old document outlives the switch: the
    // widget's text control deletes only a document that it owns.
    old->setParent(this);
    // A text with cut lines has few, long blocks: laid out all at once it
    // costs little memory, while shown as it fills each of its pieces would
    // be laid out again.
    const bool showWhileFilling = cuts.empty();
    bool complete = true;
    {
        QTextCursor end(doc);
        const QScopedValueRollback<bool> loading(loading_, true);
        stopRequested_ = false;
        const auto total = static_cast<qint64>(text.size());
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t stop = std::min(text.size(), start + loadPieceUnits_);
            if (stop < text.size()) {
                const char16_t last = text[stop - 1];
                const char16_t next = text[stop];
                if ((last == u'\r' && next == u'\n') ||
                    (isHighSurrogate(last) && isLowSurrogate(next))) {
                    ++stop;
                }
            }
            end.insertText(shownText(text, start, stop, cuts));
            if (start == 0 && showWhileFilling) {
                // With its first piece, so that the caret stays at the start.
                edit_->setDocument(doc);
            }
            start = stop;
            Q_EMIT loadProgress(static_cast<qint64>(start), total);
            if (!edit_ || stopRequested_) {
                complete = false;
                break;
            }
        }
    }
    if (!edit_) {
        delete old.data();  // the new document went with the widget
        return false;
    }
    if (!complete && old) {
        old->setParent(edit_);
        if (showWhileFilling) {
            edit_->setDocument(old);
        }
        delete doc;
        return false;
    }
    if (!showWhileFilling) {
        edit_->setDocument(doc);
    }
    delete old.data();
    doc->setUndoRedoEnabled(true);
    return complete;
}

void TextViewAdapter::stopLoading() {
    if (loading_) {
        stopRequested_ = true;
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
    BreakKindCache kinds(kindOf(newLineStyle_));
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
    switch (seen.value_or(kindOf(newLineStyle_))) {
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
    const BreakKind newKind = kindOf(style);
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
    BreakKindCache kinds(kindOf(newLineStyle_));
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
    const BreakKind textKind = kindOf(newLineStyle_);
    const std::u16string_view view = viewOf(text);
    QTextCursor cursor = edit_->textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    std::size_t start = 0;
    for (std::size_t at = 0; at < view.size(); ++at) {
        BreakKind kind = BreakKind::crlf;
        const int length = breakAt(view, at, kind);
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
    const BreakKind textKind = kindOf(newLineStyle_);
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
