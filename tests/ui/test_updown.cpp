#include "ui/Controls.h"
#include "ui/UpDown.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWidget>

using namespace qn520;

// An edit for the Device Index (three digits) with its up-down, 1 to 300, showing 1.
struct IndexField {
    QWidget host;
    QLineEdit* edit = NewDigitsEdit(&host, "DevIdxTxt", "Device Index", 3);
    UpDown* upDown;
    IndexField() {
        edit->setText("1");
        upDown = new UpDown(edit, 1, 300, &host);
    }
};

class TestUpDown : public QObject {
    Q_OBJECT
private slots:
    // The position follows the text while it is a whole number in range; otherwise it keeps
    // the last valid number and the edit keeps what was written.
    void positionFollowsText_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("position");
        QTest::newRow("in range") << QStringList{"25"} << 25;
        QTest::newRow("upper bound") << QStringList{"300"} << 300;
        QTest::newRow("above range keeps last") << QStringList{"30", "301"} << 30;
        QTest::newRow("zero keeps last") << QStringList{"7", "0"} << 7;
        QTest::newRow("empty keeps last") << QStringList{"12", ""} << 12;
        QTest::newRow("not a number keeps last") << QStringList{"12", "1x"} << 12;
        QTest::newRow("leading zeros") << QStringList{"025"} << 25;
    }
    void positionFollowsText() {
        QFETCH(QStringList, texts);
        QFETCH(int, position);
        IndexField f;
        for (const QString& text : texts)
            f.edit->setText(text);
        QCOMPARE(f.upDown->position(), position);
        QCOMPARE(f.edit->text(), texts.last());
    }

    void setPositionClampsAndWrites_data() {
        QTest::addColumn<int>("requested");
        QTest::addColumn<QString>("text");
        QTest::newRow("inside") << 42 << "42";
        QTest::newRow("below") << 0 << "1";
        QTest::newRow("above") << 999 << "300";
    }
    void setPositionClampsAndWrites() {
        QFETCH(int, requested);
        QFETCH(QString, text);
        IndexField f;
        f.upDown->setPosition(requested);
        QCOMPARE(f.edit->text(), text);
        QCOMPARE(f.upDown->position(), text.toInt());
    }

    // Up and Down in the edit and the arrow buttons step the position, write it and so raise
    // the edit's change; at a bound they stay there.
    void stepping() {
        IndexField f;
        QSignalSpy changes(f.edit, &QLineEdit::textChanged);
        QTest::keyClick(f.edit, Qt::Key_Up);
        QCOMPARE(f.edit->text(), QStringLiteral("2"));
        QCOMPARE(changes.size(), 1);
        f.host.findChild<QToolButton*>("up")->click();
        QCOMPARE(f.edit->text(), QStringLiteral("3"));
        f.host.findChild<QToolButton*>("down")->click();
        QTest::keyClick(f.edit, Qt::Key_Down);
        QTest::keyClick(f.edit, Qt::Key_Down);
        QCOMPARE(f.edit->text(), QStringLiteral("1"));
        QCOMPARE(f.upDown->position(), 1);

        // From a typed text out of range the step starts at the last valid position.
        f.edit->setText("300");
        f.edit->setText("301");
        QTest::keyClick(f.edit, Qt::Key_Down);
        QCOMPARE(f.edit->text(), QStringLiteral("299"));
        f.upDown->setPosition(300);
        QTest::keyClick(f.edit, Qt::Key_Up);
        QCOMPARE(f.edit->text(), QStringLiteral("300"));
    }

    // The digit fields take typed digits up to their limit, nothing else; a value the program
    // writes is shown whole.
    void typingLimits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::newRow("digits") << "250"
                                << "250";
        QTest::newRow("letters dropped") << "2a5"
                                         << "25";
        QTest::newRow("fourth digit dropped") << "1234"
                                              << "123";
        QTest::newRow("sign dropped") << "-5"
                                      << "5";
    }
    void typingLimits() {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        IndexField f;
        f.edit->clear();
        QTest::keyClicks(f.edit, typed);
        QCOMPARE(f.edit->text(), text);
    }
    void programWritesWhole() {
        IndexField f;
        f.edit->setText("12345");
        QCOMPARE(f.edit->text(), QStringLiteral("12345"));
    }
};

QTEST_MAIN(TestUpDown)
#include "test_updown.moc"
