#include "ui/app.h"

#include <QApplication>
#include <QMainWindow>

namespace tzo::ui {

int runEditor(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("無題.tzo - tzoEditor"));
    window.show();
    return app.exec();
}

}  // namespace tzo::ui
