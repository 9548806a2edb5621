#pragma once

#include <QDialog>

#include <vector>

#include "document/recovery_store.h"

class QListWidget;
class QPushButton;

namespace tzo::ui {

// Offers the snapshots that ended editors left behind: each with its
// original path and the time it was written. A snapshot that the current
// key cannot open says so in its row.
class RecoveryDialog final : public QDialog {
    Q_OBJECT

  public:
    enum class Choice { restore, discard, later };

    RecoveryDialog(const std::vector<LeftSnapshot>& snapshots, QWidget* parent = nullptr);

    Choice choice() const { return choice_; }
    // The row chosen for restore or discard.
    int selectedRow() const;

    QListWidget* list() const { return list_; }
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* discardButton() const { return discard_; }
    QPushButton* laterButton() const { return later_; }

  private:
    void choose(Choice choice);

    QListWidget* list_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* discard_ = nullptr;
    QPushButton* later_ = nullptr;
    Choice choice_ = Choice::later;
};

}  // namespace tzo::ui
