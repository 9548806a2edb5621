/*
 * Builds a small fixed dialog from constants, with the icon supplied by programIcon(), which other
 * windows can call too. The constructor does all the work, and OK closes the dialog through
 * accept().
 */
#include "ui/dialogs/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tzo::ui {

namespace {

constexpr const char* kCaption = "バージョン情報 tzoEditor";
constexpr const char* kVersionLine = "tzoEditor, Version 1.5";
constexpr int kIconSize = 48;

}  // namespace

QIcon programIcon() {
    return QIcon::fromTheme(QStringLiteral("tzoeditor"),
                            QIcon(QStringLiteral(":/icons/tzoeditor.svg")));
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kCaption));

    auto* icon = new QLabel(this);
    icon->setPixmap(programIcon().pixmap(kIconSize, kIconSize));
    // A pixmap has no text of its own for a screen reader to read.
    icon->setAccessibleName(QStringLiteral("tzoEditor"));
    auto* version = new QLabel(QString::fromUtf8(kVersionLine), this);
    // Lets the user select the version with the mouse and copy it.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addSpacing(kIconSize / 3);
    row->addWidget(version, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Ties the dialog to the size its contents ask for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace tzo::ui
