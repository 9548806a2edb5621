#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "document/text_search.h"
#include "ui/dialogs/find_replace.h"

class QPlainTextEdit;
class QWidget;

namespace tzo {
class UserPrompt;
}

namespace tzo::ui {

// The main window's side of find and replace: opens the one find or replace
// dialog, keeps the search position while that dialog is open and carries
// out its requests on the editor's text.
class FindReplaceController final : public QObject {
    Q_OBJECT

  public:
    // Which dialog is open.
    enum class Mode { none, find, replace };

    FindReplaceController(QWidget* owner, UserPrompt& prompt);

    // The editor whose text is searched; the view sets it whenever it
    // creates its edit control.
    void setEditor(QPlainTextEdit* editor) { editor_ = editor; }
    // Where the editor's raw text holds separators that only cut a very long
    // line for showing (see TextViewAdapter::shownCuts): a search looks
    // across them.
    void setShownCuts(std::function<std::vector<int>()> shownCuts) {
        shownCuts_ = std::move(shownCuts);
    }

    // The Find and Replace commands of the Edit menu.
    void showFind();
    void showReplace();
    // Find Next and Find Previous: the last search again, from the
    // selection, without a dialog (the Find dialog when there was none).
    void findNextAgain();
    void findPreviousAgain();

    Mode mode() const { return mode_; }
    FindReplaceDialog* dialog() const { return dialog_; }
    const SearchPosition& position() const { return position_; }

  Q_SIGNALS:
    // A short note for the status bar, such as a search that wrapped round.
    void noted(const QString& note);

  private:
    // What the user asked to search for.
    struct Search {
        QString what;
        SearchOptions options;
        bool regex = false;
    };

    void show(FindReplaceDialog::Kind kind);
    void handle(FindReplaceDialog::Request request);
    void takeSearchStartFromSelection();
    void findNext();
    void findAgain(bool searchDown);
    Search currentSearch() const;
    // The matcher of `search`; none, after a message, for an invalid pattern.
    std::unique_ptr<TextMatcher> matcherFor(const Search& search);
    // Finds and selects the next match of `search` from position_; false
    // after saying that there is none.
    bool findAndSelect(const Search& search);
    void replacePattern(const Search& search);
    void replaceAllPatterns(const Search& search);
    void replace();
    void replaceAll();
    // Selects the match at the search position; a downward search then
    // continues after it.
    void selectMatch(int length, bool searchDown);
    void reportNotFound(const QString& what);

    QWidget* owner_;
    UserPrompt& prompt_;
    QPlainTextEdit* editor_ = nullptr;
    std::function<std::vector<int>()> shownCuts_;
    QPointer<FindReplaceDialog> dialog_;
    Mode mode_ = Mode::none;
    bool firstSearch_ = false;
    int selStart_ = 0;
    int selEnd_ = 0;
    SearchPosition position_;
    // The last search asked for, which Find Next and Find Previous repeat.
    std::optional<Search> lastSearch_;
};

}  // namespace tzo::ui
