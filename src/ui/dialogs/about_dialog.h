#pragma once

#include <QDialog>
#include <QIcon>

namespace tzo::ui {

// The program's icon: the desktop theme's "tzoeditor" when it has one, the
// bundled drawing otherwise. Also the icon of every window.
QIcon programIcon();

// "バージョン情報 tzoEditor": the program's icon, its name and version, OK.
class CAboutDlg final : public QDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace tzo::ui
