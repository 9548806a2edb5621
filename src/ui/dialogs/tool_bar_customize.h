#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QAction;
class QCheckBox;
class QListWidget;
class QToolBar;

namespace tzo::ui {

// The standard tool bar's buttons in groups (a separator between groups),
// which of them are shown and whether they carry text labels; remembered in
// the profile under "ToolBar/…".
class ToolBarLayout final {
  public:
    ToolBarLayout(QToolBar* bar, QList<QList<QAction*>> groups);

    QList<QAction*> buttons() const;
    bool isShown(const QAction* action) const;
    bool showsLabels() const { return labels_; }
    void setShown(QAction* action, bool shown);
    void setShowsLabels(bool labels) { labels_ = labels; }

    // Puts the shown buttons onto the tool bar.
    void apply();
    void load();
    void store() const;

  private:
    QToolBar* bar_;
    QList<QList<QAction*>> groups_;
    QStringList hidden_;  // object names of the hidden buttons
    bool labels_ = false;
};

// "カスタマイズ": check boxes for the tool bar's buttons and for their text
// labels. OK applies the choice and remembers it.
class ToolBarCustomizeDialog final : public QDialog {
    Q_OBJECT
  public:
    ToolBarCustomizeDialog(ToolBarLayout& layout, QWidget* parent = nullptr);

    QListWidget* buttonList() const { return list_; }
    QCheckBox* labelsBox() const { return labels_; }

    void accept() override;

  private:
    ToolBarLayout& layout_;
    QListWidget* list_;
    QCheckBox* labels_;
};

}  // namespace tzo::ui
