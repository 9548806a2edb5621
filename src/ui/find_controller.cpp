#include "ui/find_controller.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "document/user_prompt.h"

namespace tzo::ui {

namespace {

std::u16string_view view(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// The text as the document holds it: toPlainText() would turn no-break
// spaces into blanks and line separators into line feeds, so a search would
// match characters that are not there and Replace All would write the
// changed characters back. In the raw text each line break is U+2029.
QString searchedText(const QPlainTextEdit& editor) {
    return editor.document()->toRawText();
}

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
    const QString what = asInRawText(dialog_->findWhat());
    const SearchOptions options = dialog_->options();
    const QString text = searchedText(*editor_);
    if (findInText(view(text), view(what), options, position_) < 0) {
        reportNotFound(dialog_->findWhat());
        return;
    }
    selectMatch(static_cast<int>(what.size()), options.searchDown);
}

void FindReplaceController::replace() {
    if (editor_->isReadOnly()) {
        return;
    }
    const QString what = asInRawText(dialog_->findWhat());
    const SearchOptions options = dialog_->options();
    QTextCursor cursor = editor_->textCursor();
    cursor.insertText(dialog_->replaceWith());
    editor_->setTextCursor(cursor);
    position_.findStart = cursor.position();
    const QString text = searchedText(*editor_);
    if (findInText(view(text), view(what), options, position_) < 0) {
        reportNotFound(dialog_->findWhat());
        return;
    }
    selectMatch(static_cast<int>(what.size()), options.searchDown);
}

// Every match from the start of the text, whatever the selection, replaced
// in one edit: one undo step takes it all back. No message either way.
void FindReplaceController::replaceAll() {
    if (editor_->isReadOnly()) {
        return;
    }
    const QString what = asInRawText(dialog_->findWhat());
    const QString with = dialog_->replaceWith();
    const SearchOptions options = dialog_->options();
    position_ = SearchPosition{};
    const QString text = searchedText(*editor_);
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
