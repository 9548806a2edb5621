#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "ui/dialogs/about_dialog.h"

using tzo::ui::CAboutDlg;

class AboutDialogTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void showsNameVersionAndIcon();
    void okCloses();
    void bundledIconIsDrawn();
};

void AboutDialogTest::showsNameVersionAndIcon() {
    CAboutDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("バージョン情報 tzoEditor"));
    QStringList texts;
    bool hasIcon = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        texts << label->text();
        hasIcon = hasIcon || !label->pixmap().isNull();
    }
    QVERIFY(texts.contains(QStringLiteral("tzoEditor, Version 1.5")));
    QVERIFY(hasIcon);
}

void AboutDialogTest::okCloses() {
    CAboutDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QCOMPARE(buttons->buttons().size(), 1);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void AboutDialogTest::bundledIconIsDrawn() {
    // The bundled drawing, not the theme's: it must render at every size a
    // window or the About dialog asks for.
    const QIcon icon(QStringLiteral(":/icons/tzoeditor.svg"));
    for (int size : {16, 32, 48, 256}) {
        const QImage image = icon.pixmap(size, size).toImage();
        QCOMPARE(image.width(), size);
        QVERIFY(image.pixelColor(size / 2, size / 2).alpha() > 0);
    }
}

QTEST_MAIN(AboutDialogTest)
#include "about_dialog_test.moc"
