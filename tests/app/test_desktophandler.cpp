#include "app/DesktopHandler.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qn520;

Q_DECLARE_METATYPE(std::optional<bool>)

// Runs with a PATH that holds only a scripted xdg-mime (or none), which records its arguments.
class TestDesktopHandler : public QObject {
    Q_OBJECT
    QByteArray path_;

private slots:
    void initTestCase() { path_ = qgetenv("PATH"); }
    void cleanup() { qputenv("PATH", path_); }

    void handler_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::newRow("a program is set") << "echo chmviewer.desktop" << std::optional<bool>(true);
        QTest::newRow("none is set") << "exit 0" << std::optional<bool>(false);
        QTest::newRow("no xdg-mime") << "" << std::optional<bool>();
    }
    void handler() {
        QFETCH(QString, script);
        QFETCH(std::optional<bool>, answer);
        QTemporaryDir dir;
        const QString help = dir.filePath("Qn520.chm");
        QFile file(help);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ITSF");
        file.close();
        const QString args = dir.filePath("args");
        if (!script.isEmpty()) {
            QFile fake(dir.filePath("xdg-mime"));
            QVERIFY(fake.open(QIODevice::WriteOnly));
            fake.write(
                QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n%2\n").arg(args, script).toUtf8());
            fake.close();
            QVERIFY(fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner));
        }
        qputenv("PATH", dir.path().toLocal8Bit());
        QCOMPARE(DesktopHasHandler(help), answer);
        if (!script.isEmpty()) {
            QFile recorded(args);
            QVERIFY(recorded.open(QIODevice::ReadOnly));
            QCOMPARE(recorded.readAll().trimmed(),
                     QByteArray("query default application/vnd.ms-htmlhelp"));
        }
        // With no program for the type nothing is started and the caller is told.
        if (answer == false)
            QVERIFY(!OpenWithDesktop(help));
    }
};

QTEST_MAIN(TestDesktopHandler)
#include "test_desktophandler.moc"
