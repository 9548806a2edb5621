#include "ui/commands/find_controller.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "document/shown_cuts.h"
#include "document/user_prompt.h"
#include "platform/secure_zero.h"
#include "ui/adapters/raw_text_copy.h"
#include "ui/adapters/text_copy.h"
#include "ui/commands/regex_matcher.h"

namespace tzo::ui {

namespace {

const QString kWrappedToStart =
    QStringLiteral("末尾まで検索したので、先頭から続けて検索しました。");
const QString kWrappedToEnd = QStringLiteral("先頭まで検索したので、末尾から続けて検索しました。");

std::u16string_view view(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

QString fromU16(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The text as the document holds it, taken for one search: toPlainText()
// would turn no-break spaces into blanks and line separators into line
// feeds, so a search would match characters that are not there and Replace
// All would write the changed characters back. In the raw text each line
// break is U+2029. Where the view cuts long lines for showing, the search
// runs over the text without the cuts. The copies are overwritten before
// their memory goes back.
class SearchedText final {
  public:
    explicit SearchedText(const QPlainTextEdit& editor, const ShownCuts& cuts = ShownCuts({}))
        : text_(copyRawText(*editor.document())),
          uncut_(cuts.empty() ? std::u16string() : cuts.textOf(view(text_))) {}
    ~SearchedText() {
        wipeCopy(text_);
        secureZero(uncut_.data(), uncut_.size() * sizeof(char16_t));
    }
    SearchedText(const SearchedText&) = delete;
    SearchedText& operator=(const SearchedText&) = delete;

    // The widget's raw text.
    const QString& text() const { return text_; }
    // What the search runs over.
    std::u16string_view searched() const { return uncut_.empty() ? view(text_) : uncut_; }

  private:
    QString text_;
    std::u16string uncut_;
};

// The search text as the raw text would hold it: each line break typed or
// pasted into the box (CR LF, CR or LF) stands for any line break.
QString asInRawText(const QString& what) {
    QString out = what;
    out.replace(QStringLiteral("\r\n"), QString(QChar::ParagraphSeparator));
    out.replace(QLatin1Char('\r'), QChar::ParagraphSeparator);
    out.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
    return out;
}

bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
           text.contains(QChar::ParagraphSeparator);
}

// Matches that hold no line break stay within their lines, which can then be
// edited one by one.
bool keepsLineFormats(const QString& what, const QString& with) {
    return !hasLineBreak(what) && !hasLineBreak(with);
}

// True when every line from `start` to `end` has the same block format. The
// lines' formats record how each line ends, and text inserted across lines
// gives all of them the format of the first.
bool hasOneBlockFormat(const QTextDocument& document, int start, int end) {
    QTextBlock block = document.findBlock(start);
    const int format = block.blockFormatIndex();
    for (; block.isValid() && block.position() <= end; block = block.next()) {
        if (block.blockFormatIndex() != format) {
            return false;
        }
    }
    return true;
}

// Whether a pattern's replacements take or put a line break anywhere.
bool changesLineBreaks(const QString& text, const std::vector<Replacement>& plan) {
    for (const Replacement& r : plan) {
        if (QStringView(text).mid(r.start, r.length).contains(QChar::ParagraphSeparator) ||
            r.text.find(u'\u2029') != std::u16string::npos) {
            return true;
        }
    }
    return false;
}

// The old text from `from` to `to` with every match in it replaced.
QString replaced(const QString& text, const ReplaceAllPlan& plan, std::size_t first,
                 std::size_t last, const QString& with) {
    QString out;
    qsizetype copied = plan.matches[first];
    for (std::size_t i = first; i <= last; ++i) {
        out.append(QStringView(text).mid(copied, plan.matches[i] - copied));
        out.append(with);
        copied = plan.matches[i] + plan.whatLength;
    }
    return out;
}

void replaceRange(QTextCursor& cursor, int start, int end, const QString& replacement) {
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
}

// One edit from the first match to the last, for matches or replacements
// that hold line breaks.
void replaceSpan(QTextCursor& cursor, const QString& text, const ReplaceAllPlan& plan,
                 const QString& with) {
    replaceRange(cursor, plan.spanStart(), plan.spanEnd(),
                 replaced(text, plan, 0, plan.matches.size() - 1, with));
}

// One edit per line that has matches, from the last line up, so that the
// positions of the lines above stay valid and no line break is rewritten.
// Much faster than one edit over many lines: the widget then removes and
// inserts every line in between, and undo and redo do it all again.
void replaceLineByLine(QTextCursor& cursor, const QString& text, const ReplaceAllPlan& plan,
                       const QString& with) {
    const QTextDocument& document = *cursor.document();
    std::size_t last = plan.matches.size() - 1;
    for (;;) {
        const QTextBlock block = document.findBlock(plan.matches[last]);
        std::size_t first = last;
        while (first > 0 && plan.matches[first - 1] >= block.position()) {
            --first;
        }
        replaceRange(cursor, plan.matches[first], plan.matches[last] + plan.whatLength,
                     replaced(text, plan, first, last, with));
        if (first == 0) {
            break;
        }
        last = first - 1;
    }
}

}  // namespace

FindReplaceController::FindReplaceController(QWidget* owner, UserPrompt& prompt)
    : QObject(owner), owner_(owner), prompt_(prompt) {}

void FindReplaceController::showFind() {
    show(FindReplaceDialog::Kind::find);
}

void FindReplaceController::showReplace() {
    show(FindReplaceDialog::Kind::replace);
}

// Choosing the command of the dialog that is open only takes the selection
// again; choosing the other one replaces the open dialog.
void FindReplaceController::show(FindReplaceDialog::Kind kind) {
    if (editor_ != nullptr) {
        editor_->setFocus();
        const QTextCursor cursor = editor_->textCursor();
        selStart_ = cursor.selectionStart();
        selEnd_ = cursor.selectionEnd();
    }
    const Mode wanted = kind == FindReplaceDialog::Kind::find ? Mode::find : Mode::replace;
    if (mode_ == wanted && dialog_ != nullptr) {
        return;
    }
    if (dialog_ != nullptr) {
        dialog_->disconnect(this);
        dialog_->close();
    }
    dialog_ = new FindReplaceDialog(kind, owner_);
    // Whether the text is a pattern carries over from the last search.
    dialog_->setUsesRegex(lastSearch_ && lastSearch_->regex);
    connect(dialog_, &FindReplaceDialog::requested, this, &FindReplaceController::handle);
    connect(dialog_, &QDialog::finished, this, [this] { mode_ = Mode::none; });
    firstSearch_ = true;
    mode_ = wanted;
    dialog_->show();
}

void FindReplaceController::handle(FindReplaceDialog::Request request) {
    if (editor_ == nullptr || dialog_ == nullptr) {
        return;
    }
    switch (request) {
        case FindReplaceDialog::Request::findNext:
            takeSearchStartFromSelection();
            findNext();
            break;
        case FindReplaceDialog::Request::replace:
            takeSearchStartFromSelection();
            replace();
            break;
        case FindReplaceDialog::Request::replaceAll:
            replaceAll();
            break;
    }
}

// The first search of a dialog starts at the selection that existed when its
// command was chosen; later ones continue from the last match.
void FindReplaceController::takeSearchStartFromSelection() {
    if (firstSearch_) {
        position_.findStart = selStart_;
        position_.findEnd = selEnd_;
        firstSearch_ = false;
    }
}

void FindReplaceController::findNext() {
    const Search search = currentSearch();
    lastSearch_ = search;
    findAndSelect(search);
}

void FindReplaceController::findNextAgain() {
    findAgain(true);
}

void FindReplaceController::findPreviousAgain() {
    findAgain(false);
}

// Goes on from the selection, wherever the caret was put since; an empty
// selection is taken as the empty match it may be, which is passed over.
void FindReplaceController::findAgain(bool searchDown) {
    if (editor_ == nullptr) {
        return;
    }
    std::optional<Search> search = lastSearch_;
    if (dialog_ != nullptr && !dialog_->findWhat().isEmpty()) {
        search = currentSearch();
    }
    if (!search || search->what.isEmpty()) {
        showFind();
        return;
    }
    search->options.searchDown = searchDown;
    lastSearch_ = search;
    const QTextCursor cursor = editor_->textCursor();
    position_ = searchDown ? SearchPosition{cursor.selectionEnd(), cursor.selectionStart()}
                           : SearchPosition{cursor.selectionStart(), cursor.selectionEnd()};
    firstSearch_ = false;
    findAndSelect(*search);
}

FindReplaceController::Search FindReplaceController::currentSearch() const {
    return {dialog_->findWhat(), dialog_->options(), dialog_->usesRegex()};
}

std::unique_ptr<TextMatcher> FindReplaceController::matcherFor(const Search& search) {
    const SearchOptions& options = search.options;
    if (!search.regex) {
        const QString what = asInRawText(search.what);
        return std::make_unique<PlainTextMatcher>(view(what), options.matchCase, options.wholeWord);
    }
    auto matcher =
        std::make_unique<RegexMatcher>(search.what, options.matchCase, options.wholeWord);
    if (!matcher->isValid()) {
        prompt_.showMessage(matcher->errorMessage().toStdString(), MessageStyle::error);
        return nullptr;
    }
    return matcher;
}

bool FindReplaceController::findAndSelect(const Search& search) {
    const std::unique_ptr<TextMatcher> matcher = matcherFor(search);
    if (matcher == nullptr) {
        return false;
    }
    const ShownCuts cuts(shownCuts_ ? shownCuts_() : std::vector<int>{});
    const SearchedText taken(*editor_, cuts);
    SearchPosition at = cuts.inText(position_);
    const WrappingFind found =
        findWrapping(taken.searched(), *matcher, search.options.searchDown, at);
    if (!found.match) {
        reportNotFound(search.what);
        return false;
    }
    if (found.wrapped) {
        Q_EMIT noted(search.options.searchDown ? kWrappedToStart : kWrappedToEnd);
    }
    position_ = cuts.inShown(at);
    selectMatch(position_.findEnd - position_.findStart, search.options.searchDown);
    return true;
}

void FindReplaceController::replace() {
    if (editor_->isReadOnly()) {
        return;
    }
    const Search search = currentSearch();
    lastSearch_ = search;
    if (search.regex) {
        replacePattern(search);
        return;
    }
    QTextCursor cursor = editor_->textCursor();
    cursor.insertText(dialog_->replaceWith());
    editor_->setTextCursor(cursor);
    position_.findStart = cursor.position();
    findAndSelect(search);
}

// The selection is replaced only when it is a match, whose groups the
// replacement may use; the search then goes on after it.
void FindReplaceController::replacePattern(const Search& search) {
    const std::unique_ptr<TextMatcher> matcher = matcherFor(search);
    if (matcher == nullptr) {
        return;
    }
    QTextCursor cursor = editor_->textCursor();
    const SearchedText taken(*editor_);
    const QString& text = taken.text();
    const std::optional<TextMatch> match =
        matcher->findForward(view(text), cursor.selectionStart());
    if (match && match->start == cursor.selectionStart() && match->end() == cursor.selectionEnd()) {
        cursor.insertText(
            fromU16(expandReplacement(view(text), *match, view(dialog_->replaceWith()))));
        editor_->setTextCursor(cursor);
        position_.findStart = cursor.position();
        // An empty match just replaced is not found again where it was.
        position_.findEnd = match->length == 0 ? position_.findStart : -1;
    }
    findAndSelect(search);
}

// Every match from the start of the text, whatever the selection, replaced
// in one edit: one undo step takes it all back. No message either way.
void FindReplaceController::replaceAll() {
    if (editor_->isReadOnly()) {
        return;
    }
    if (dialog_->usesRegex()) {
        const Search search = currentSearch();
        lastSearch_ = search;
        replaceAllPatterns(search);
        return;
    }
    const QString what = asInRawText(dialog_->findWhat());
    const QString with = dialog_->replaceWith();
    const SearchOptions options = dialog_->options();
    position_ = SearchPosition{};
    const SearchedText taken(*editor_);
    const QString& text = taken.text();
    const ReplaceAllPlan plan =
        planReplaceAll(view(text), view(what), view(with), options.matchCase, options.wholeWord);
    editor_->setFocus();
    if (plan.count() == 0) {
        return;
    }
    QTextCursor cursor(editor_->document());
    cursor.beginEditBlock();
    if (keepsLineFormats(what, with)) {
        replaceLineByLine(cursor, text, plan, with);
    } else {
        replaceSpan(cursor, text, plan, with);
    }
    cursor.endEditBlock();
    position_.findStart = plan.endOfLastInsertion();
    position_.findEnd = position_.findStart + static_cast<int>(what.size());
    cursor.setPosition(position_.findStart);
    editor_->setTextCursor(cursor);
    editor_->ensureCursorVisible();
}

// Like the plain Replace All: one edit block, one undo step, and each line
// keeps its own line break unless a replacement takes or puts one.
void FindReplaceController::replaceAllPatterns(const Search& search) {
    const std::unique_ptr<TextMatcher> matcher = matcherFor(search);
    if (matcher == nullptr) {
        return;
    }
    position_ = SearchPosition{};
    const SearchedText taken(*editor_);
    const QString& text = taken.text();
    const std::vector<Replacement> plan =
        planPatternReplacements(view(text), *matcher, view(dialog_->replaceWith()));
    editor_->setFocus();
    if (plan.empty()) {
        return;
    }
    const int spanStart = plan.front().start;
    const int spanEnd = plan.back().start + plan.back().length;
    QTextCursor cursor(editor_->document());
    cursor.beginEditBlock();
    if (!changesLineBreaks(text, plan) &&
        !hasOneBlockFormat(*editor_->document(), spanStart, spanEnd)) {
        for (auto r = plan.rbegin(); r != plan.rend(); ++r) {
            replaceRange(cursor, r->start, r->start + r->length, fromU16(r->text));
        }
    } else {
        replaceRange(cursor, spanStart, spanEnd, fromU16(replacementOfSpan(view(text), plan)));
    }
    cursor.endEditBlock();
    int growth = 0;
    for (const Replacement& r : plan) {
        growth += static_cast<int>(r.text.size()) - r.length;
    }
    position_.findStart = spanEnd + growth;
    position_.findEnd = position_.findStart;
    cursor.setPosition(position_.findStart);
    editor_->setTextCursor(cursor);
    editor_->ensureCursorVisible();
}

void FindReplaceController::selectMatch(int length, bool searchDown) {
    editor_->setFocus();
    QTextCursor cursor = editor_->textCursor();
    cursor.setPosition(position_.findStart);
    cursor.setPosition(position_.findEnd, QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
    editor_->ensureCursorVisible();
    if (searchDown) {
        position_.findStart += length;
        position_.findEnd += length;
    }
}

void FindReplaceController::reportNotFound(const QString& what) {
    const QString text = QStringLiteral("\"%1\"が見つかりませんでした。").arg(what);
    prompt_.showMessage(text.toStdString(), MessageStyle::information);
}

}  // namespace tzo::ui
