/*
 * Lists the snapshots left behind and records what the user wants done with one of them. Rows
 * follow the order of the given vector, so selectedRow() is an index into it. The three buttons
 * and a double click all go through choose(), which sets choice_ before it closes the dialog.
 */
#include "ui/dialogs/recovery_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tzo::ui {

namespace {

QString rowText(const LeftSnapshot& left) {
    const QString time = QDateTime::fromSecsSinceEpoch(left.writtenAt)
                             .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    // The path is stored inside the snapshot, so one that cannot be read is told apart by its time
    // and the reason alone.
    if (left.read.status != SnapshotReadStatus::ok) {
        const QString why = left.read.status == SnapshotReadStatus::wrongKey
                                ? QStringLiteral("（別の暗号化鍵で暗号化されています）")
                                : QStringLiteral("（読み込めません）");
        return time + QStringLiteral("  ") + why;
    }
    return QString::fromStdString(left.read.snapshot.state.path) + QStringLiteral("  ") + time;
}

}  // namespace

RecoveryDialog::RecoveryDialog(const std::vector<LeftSnapshot>& snapshots, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("復元"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("保存されずに終了した編集内容が見つかりました。")));
    list_ = new QListWidget;
    for (const LeftSnapshot& left : snapshots) {
        list_->addItem(rowText(left));
    }
    // This relies on the vector being ordered from oldest to newest. An empty one gives row -1,
    // which selects nothing.
    list_->setCurrentRow(static_cast<int>(snapshots.size()) - 1);  // the newest
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox;
    restore_ = buttons->addButton(QStringLiteral("復元する"), QDialogButtonBox::AcceptRole);
    discard_ = buttons->addButton(QStringLiteral("破棄する"), QDialogButtonBox::DestructiveRole);
    later_ = buttons->addButton(QStringLiteral("後で"), QDialogButtonBox::RejectRole);
    restore_->setDefault(true);
    layout->addWidget(buttons);
    connect(restore_, &QPushButton::clicked, this, [this] { choose(Choice::restore); });
    connect(discard_, &QPushButton::clicked, this, [this] { choose(Choice::discard); });
    connect(later_, &QPushButton::clicked, this, [this] { choose(Choice::later); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { choose(Choice::restore); });
}

int RecoveryDialog::selectedRow() const {
    return list_->currentRow();
}

void RecoveryDialog::choose(Choice choice) {
    choice_ = choice;
    if (choice == Choice::later) {
        // Esc and the close box also end in a rejection without passing here; choice_ starts as
        // later, so they mean the same as this button.
        reject();
    } else {
        accept();
    }
}

}  // namespace tzo::ui
