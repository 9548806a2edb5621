/*
 * Keeps a tool bar's choice of visible buttons as a list of hidden object names, and lets a dialog
 * edit it. The layout rebuilds the bar from its fixed groups, so a change of state shows only once
 * apply() runs; load() alone leaves the bar as it was. The dialog copies the layout into check
 * boxes when built and writes back only on OK, which then applies and stores. Both directions walk
 * buttons() in the same order, which ties a list row to its action.
 */
#include "ui/dialogs/tool_bar_customize.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "ui/profile/profile.h"

namespace tzo::ui {

namespace {

constexpr const char* kHiddenKey = "ToolBar/HiddenButtons";
constexpr const char* kLabelsKey = "ToolBar/TextLabels";

// The button's name without its mnemonic marker.
QString buttonName(const QAction* action) {
    return action->toolTip().isEmpty() ? QString(action->text()).remove(QLatin1Char('&'))
                                       : action->toolTip();
}

}  // namespace

ToolBarLayout::ToolBarLayout(QToolBar* bar, QList<QList<QAction*>> groups)
    : bar_(bar), groups_(std::move(groups)) {}

QList<QAction*> ToolBarLayout::buttons() const {
    QList<QAction*> all;
    for (const QList<QAction*>& group : groups_) {
        all += group;
    }
    return all;
}

// A name absent from the list counts as shown, so an action the profile has never recorded appears
// by default. Actions need distinct object names, because those sharing one are hidden together.
bool ToolBarLayout::isShown(const QAction* action) const {
    return !hidden_.contains(action->objectName());
}

void ToolBarLayout::setShown(QAction* action, bool shown) {
    // Removing first keeps a name in the list at most once, however often a button is hidden.
    hidden_.removeAll(action->objectName());
    if (!shown) {
        hidden_.append(action->objectName());
    }
}

void ToolBarLayout::apply() {
    bar_->clear();
    bool groupBefore = false;
    for (const QList<QAction*>& group : groups_) {
        bool groupStarted = false;
        for (QAction* action : group) {
            if (!isShown(action)) {
                continue;
            }
            // A separator goes in only before the first shown button of a group that follows
            // another non-empty one. With 2, 0 and 1 shown buttons in three groups, the bar gets
            // one separator, and none leads or trails.
            if (!groupStarted && groupBefore) {
                bar_->addSeparator();
            }
            groupStarted = true;
            bar_->addAction(action);
        }
        groupBefore = groupBefore || groupStarted;
    }
    bar_->setToolButtonStyle(labels_ ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

void ToolBarLayout::load() {
    const auto profile = openProfile();
    hidden_ = profile->value(QLatin1String(kHiddenKey)).toStringList();
    labels_ = profile->value(QLatin1String(kLabelsKey), false).toBool();
}

void ToolBarLayout::store() const {
    const auto profile = openProfile();
    profile->setValue(QLatin1String(kHiddenKey), hidden_);
    profile->setValue(QLatin1String(kLabelsKey), labels_);
}

ToolBarCustomizeDialog::ToolBarCustomizeDialog(ToolBarLayout& layout, QWidget* parent)
    : QDialog(parent),
      layout_(layout),
      list_(new QListWidget(this)),
      labels_(new QCheckBox(QStringLiteral("ボタンにテキスト ラベルを表示する(&L)"), this)) {
    setWindowTitle(QStringLiteral("カスタマイズ"));
    auto* caption = new QLabel(QStringLiteral("ツール バー「標準」に表示するボタン(&B):"), this);
    caption->setBuddy(list_);
    list_->setAccessibleName(QStringLiteral("表示するボタン"));
    for (QAction* action : layout.buttons()) {
        auto* item = new QListWidgetItem(action->icon(), buttonName(action), list_);
        // Leaving out the selectable and drag flags makes a row just a check box and keeps the
        // rows in the order accept() relies on.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(layout.isShown(action) ? Qt::Checked : Qt::Unchecked);
    }
    labels_->setChecked(layout.showsLabels());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addWidget(caption);
    column->addWidget(list_);
    column->addWidget(labels_);
    column->addWidget(buttons);
}

void ToolBarCustomizeDialog::accept() {
    const QList<QAction*> buttons = layout_.buttons();
    // Row i stands for buttons[i] because the constructor added one item per action in this order;
    // sorting or filtering the list would break the match.
    for (int i = 0; i < buttons.size(); ++i) {
        layout_.setShown(buttons[i], list_->item(i)->checkState() == Qt::Checked);
    }
    layout_.setShowsLabels(labels_->isChecked());
    layout_.apply();
    layout_.store();
    QDialog::accept();
}

}  // namespace tzo::ui
