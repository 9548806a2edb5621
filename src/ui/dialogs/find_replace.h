#pragma once

#include <QDialog>
#include <QString>

#include "document/text_search.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tzo::ui {

// The modeless find dialog or replace dialog of the editor: search text,
// replacement text (replace only), whole word, match case, regular
// expression, direction (find only; replacing always searches down). It only reports what the user
// asks for; FindReplaceController does the searching. The dialog deletes itself when it is closed.
class FindReplaceDialog final : public QDialog {
    Q_OBJECT

  public:
    enum class Kind { find, replace };
    enum class Request { findNext, replace, replaceAll };

    // Texts of both boxes are limited to this many characters.
    static constexpr int kMaxTextLength = 127;

    FindReplaceDialog(Kind kind, QWidget* owner);

    Kind kind() const { return kind_; }
    QString findWhat() const;
    QString replaceWith() const;
    SearchOptions options() const;
    bool usesRegex() const;
    void setUsesRegex(bool regex);

    // The controls, for the editor's tests.
    QLineEdit* findWhatEdit() const { return findWhat_; }
    QLineEdit* replaceWithEdit() const { return replaceWith_; }
    QCheckBox* wholeWordBox() const { return wholeWord_; }
    QCheckBox* matchCaseBox() const { return matchCase_; }
    QCheckBox* regexBox() const { return regex_; }
    QRadioButton* upButton() const { return up_; }
    QRadioButton* downButton() const { return down_; }
    QPushButton* findNextButton() const { return findNext_; }
    QPushButton* replaceButton() const { return replace_; }
    QPushButton* replaceAllButton() const { return replaceAll_; }
    QPushButton* cancelButton() const { return cancel_; }

  Q_SIGNALS:
    void requested(tzo::ui::FindReplaceDialog::Request request);

  private:
    void createControls();
    QLayout* createTextRows();
    QLayout* createOptionRows();
    QLayout* createButtonColumn();
    void updateButtons();

    Kind kind_;
    QLineEdit* findWhat_ = nullptr;
    QLineEdit* replaceWith_ = nullptr;
    QCheckBox* wholeWord_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* regex_ = nullptr;
    QRadioButton* up_ = nullptr;
    QRadioButton* down_ = nullptr;
    QPushButton* findNext_ = nullptr;
    QPushButton* replace_ = nullptr;
    QPushButton* replaceAll_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace tzo::ui
