#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The MIME description, installed into a private data folder, makes .tzo
// files application/x-tzo by name, and by name only.
class MimeTypeTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dataHome_.isValid());
        QVERIFY(QDir().mkpath(dataHome_.filePath("mime/packages")));
        QVERIFY(QFile::copy(QStringLiteral(TZO_MIME_XML),
                            dataHome_.filePath("mime/packages/tzoeditor.xml")));
        // Read before anything asks for a MIME type.
        qputenv("XDG_DATA_HOME", dataHome_.path().toUtf8());
        // Checks the description as the system's tool does when installing it.
        const QString update = QStandardPaths::findExecutable("update-mime-database");
        if (!update.isEmpty()) {
            QCOMPARE(QProcess::execute(update, {dataHome_.filePath("mime")}), 0);
        }
    }

    void namesTzoFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("lower-case tzo") << "notes.tzo"
                                        << "application/x-tzo";
        QTest::newRow("text stays text") << "notes.txt"
                                         << "text/plain";
    }
    void namesTzoFiles() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QMimeDatabase db;
        QCOMPARE(db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name(), type);
    }

    void contentAloneClaimsNothing() {
        QMimeDatabase db;
        QByteArray header(32, '\0');
        header[0] = 2;
        QVERIFY(db.mimeTypeForData(header).name() != QStringLiteral("application/x-tzo"));
    }

  private:
    QTemporaryDir dataHome_;
};

QTEST_GUILESS_MAIN(MimeTypeTest)
#include "mime_type_test.moc"
