#include "FindControl.h"
#include "TestSlots.h"
#include "model/DeviceTable.h"
#include "model/ZoneLampList.h"
#include "ui/DevicePage.h"
#include "ui/RadioGroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace qn520;

// A page over a fresh table and the default zone lamps, showing slot 1 as after start-up.
struct Page {
    DeviceTable table;
    ZoneLampList zones;
    std::unique_ptr<DevicePage> page;

    explicit Page(int zoneCount = kZoneLampCount) {
        table.Initialise();
        for (int i = 0; i < zoneCount; ++i)
            zones.append(QStringLiteral("Zone%1=000").arg(i));
        page = std::make_unique<DevicePage>(table, zones);
        page->RefillZoneLst();
        page->DevIdxTxtChange();
    }
    template <class T = QWidget> T* get(const char* name) const {
        return FindControl<T>(page.get(), name);
    }
    QLineEdit* edit(const char* name) const { return get<QLineEdit>(name); }
    QCheckBox* check(const char* name) const { return get<QCheckBox>(name); }
    RadioGroup* group(const char* name) const { return get<RadioGroup>(name); }
    QListWidget* zoneLst() const { return get<QListWidget>("ZoneLst"); }
    void go(int index) { edit("DevIdxTxt")->setText(QString::number(index)); }
};

class TestDevicePage : public QObject {
    Q_OBJECT
private slots:
    void startsOnSlotOne() {
        Page p;
        QCOMPARE(p.page->currentSlot(), 1);
        QVERIFY(p.page->pageLoaded());
        QCOMPARE(p.group("DevTypeRG")->itemIndex(), 1);
        QVERIFY(p.check("SoundCk")->isChecked());
        QCOMPARE(p.edit("DomeIDTxt")->text(), QStringLiteral("1"));
        QCOMPARE(p.zoneLst()->count(), 8);
    }

    // The type bits: the last set bit shows; with none the group keeps the type shown before.
    // Left without an edit the slot keeps its flags as they are; after an edit of the page the
    // commit writes exactly one type bit and keeps bits 7 to 15, which no control shows.
    void flagsShowAndCommit_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("shownType");
        QTest::addColumn<int>("committed");
        QTest::newRow("active, no type, after Latching") << 4 << 8 << 2 << 12;
        QTest::newRow("all three types") << 2 << 7 << 2 << 4;
        QTest::newRow("Momentary and Follower") << 4 << 3 << 1 << 2;
        QTest::newRow("no type after Momentary") << 1 << 0 << 0 << 1;
        QTest::newRow("high bits") << 2 << 0xFF82 << 1 << 0xFF82;
        QTest::newRow("high bits, two types") << 2 << 0x8083 << 1 << 0x8082;
        QTest::newRow("every option") << 2 << 0x7F << 2 << 0x7C;
    }
    void flagsShowAndCommit() {
        QFETCH(int, before);
        QFETCH(int, flags);
        QFETCH(int, shownType);
        QFETCH(int, committed);
        Page p;
        p.table[5].deviceFlags = std::uint16_t(before);
        p.table[6].deviceFlags = std::uint16_t(flags);
        p.go(5);
        p.go(6);
        QCOMPARE(p.group("DevTypeRG")->itemIndex(), shownType);
        QCOMPARE(p.check("DevActiveCk")->isChecked(), bool(flags & 8));
        QCOMPARE(p.check("EgressCk")->isChecked(), bool(flags & 16));
        QCOMPARE(p.group("PriorityRG")->itemIndex(), (flags & 32) ? 1 : 0);
        QCOMPARE(p.check("DomeEnCk")->isChecked(), bool(flags & 64));
        p.go(7);
        QCOMPARE(int(p.table[6].deviceFlags), flags);
        p.go(5);
        p.go(6);
        p.edit("DevTextTxt")->setText("edited");
        p.go(7);
        QCOMPARE(int(p.table[6].deviceFlags), committed);
    }

    void outputsShowAndCommit_data() {
        QTest::addColumn<int>("outputs");
        QTest::addColumn<int>("committed");
        QTest::newRow("sound") << 1 << 1;
        QTest::newRow("relays 1 and 6") << 0x42 << 0x42;
        QTest::newRow("high bits kept") << 0xFFFF << 0xFFFF;
        QTest::newRow("high bits, no output") << 0x8000 << 0x8000;
    }
    void outputsShowAndCommit() {
        QFETCH(int, outputs);
        QFETCH(int, committed);
        Page p;
        p.table[9].outputFlags = std::uint16_t(outputs);
        p.go(9);
        QCOMPARE(p.check("SoundCk")->isChecked(), bool(outputs & 1));
        for (int k = 1; k <= 6; ++k) {
            const QByteArray name = "Relay" + QByteArray::number(k) + "Ck";
            QCOMPARE(p.check(name.constData())->isChecked(), bool(outputs & (1 << k)));
        }
        p.go(10);
        QCOMPARE(int(p.table[9].outputFlags), committed);
    }

    // What is typed into Device ID, what is committed, and what the next show displays.
    void deviceId_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("committed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty frees the slot") << "" << 0 << "";
        QTest::newRow("257") << "257" << 257 << "257";
        QTest::newRow("leading zeros") << "00257" << 257 << "257";
        QTest::newRow("largest") << "2147483647" << 2147483647 << "2147483647";
        QTest::newRow("2147483648") << "2147483648" << 0 << "";
        QTest::newRow("far too large") << "99999999999" << 0 << "";
        QTest::newRow("zero") << "0" << 0 << "";
    }
    void deviceId() {
        QFETCH(QString, typed);
        QFETCH(int, committed);
        QFETCH(QString, shown);
        Page p;
        p.table[3].deviceId = 11;
        p.go(3);
        QCOMPARE(p.edit("DevIDTxt")->text(), QStringLiteral("11"));
        p.edit("DevIDTxt")->setText(typed);
        p.go(4);
        QCOMPARE(p.table[3].deviceId, committed);
        p.go(3);
        QCOMPARE(p.edit("DevIDTxt")->text(), shown);
    }

    // Typing 2, 5, 0 refreshes three times: slots 2 and 25 are shown on the way and, with no
    // edit, left exactly as they were (two type bits, a dome light of 0).
    void typingIndexCommitsOnTheWay() {
        Page p;
        for (int i : {2, 25}) {
            p.table[i].deviceFlags = 3;
            p.table[i].outputFlags = 0x180;
            p.table[i].domeId = 0;
        }
        p.table[250].deviceId = 250;
        QLineEdit* index = p.edit("DevIdxTxt");
        index->selectAll();
        QTest::keyClicks(index, "250");
        QCOMPARE(index->text(), QStringLiteral("250"));
        QCOMPARE(p.page->currentSlot(), 250);
        QCOMPARE(p.edit("DevIDTxt")->text(), QStringLiteral("250"));
        for (int i : {2, 25}) {
            QCOMPARE(int(p.table[i].deviceFlags), 3);
            QCOMPARE(int(p.table[i].outputFlags), 0x180);
            QCOMPARE(int(p.table[i].domeId), 0);
        }
        // Slots that were never shown are untouched.
        QCOMPARE(int(p.table[20].domeId), 0);
    }

    // An index text that is not 1 to 300 keeps the page on the last valid index: the page is
    // committed into it and shown again, and the field keeps the typed text.
    void indexOutOfRange_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("301") << "301";
        QTest::newRow("0") << "0";
        QTest::newRow("empty") << "";
    }
    void indexOutOfRange() {
        QFETCH(QString, typed);
        Page p;
        p.go(30);
        p.check("DevActiveCk")->setChecked(true);
        p.edit("DevIDTxt")->setText("4711");
        p.edit("DevIdxTxt")->setText(typed);
        QCOMPARE(p.page->currentSlot(), 30);
        QCOMPARE(p.page->DeviceIndex(), 30);
        QCOMPARE(p.edit("DevIdxTxt")->text(), typed);
        QCOMPARE(p.table[30].deviceId, 4711);
        QVERIFY(p.table[30].deviceFlags & 8);
        QCOMPARE(p.edit("DevIDTxt")->text(), QStringLiteral("4711"));
    }

    void jrxLabel_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("visible");
        QTest::newRow("300") << QStringList{"300"} << true;
        QTest::newRow("299") << QStringList{"300", "299"} << false;
        QTest::newRow("301 stays on 300") << QStringList{"300", "301"} << true;
        QTest::newRow("1") << QStringList{"1"} << false;
    }
    void jrxLabel() {
        QFETCH(QStringList, texts);
        QFETCH(bool, visible);
        Page p;
        for (const QString& text : texts)
            p.edit("DevIdxTxt")->setText(text);
        auto* label = p.get<QLabel>("JRXLabel");
        QCOMPARE(!label->isHidden(), visible);
        QCOMPARE(label->text(), QStringLiteral("This Device is the JRX Pendant"));
    }

    // Text and capcode go through Windows-1252; storing a shorter value keeps the bytes behind
    // its NUL; the limits are 25 and 7 characters.
    void textAndCapcode() {
        Page p;
        StoreField(p.table[8].text, "ABCDE");
        p.go(8);
        QCOMPARE(p.edit("DevTextTxt")->text(), QStringLiteral("ABCDE"));
        p.edit("DevTextTxt")->setText("AB");
        p.edit("CapTxt")->setText("1234567");
        p.go(9);
        const QByteArray stored(p.table[8].text.data(), 6);
        QCOMPARE(stored, QByteArray("AB\0DE\0", 6));
        QCOMPARE(FieldValue(p.table[8].capcode), QByteArray("1234567"));

        const QString euro = QString(QChar(0x20AC)) + "uro " + QChar(0xE9);
        p.edit("DevTextTxt")->setText(euro);
        p.go(10);
        QCOMPARE(FieldValue(p.table[9].text), QByteArray("\x80uro \xE9"));
        p.go(9);
        QCOMPARE(p.edit("DevTextTxt")->text(), euro);

        const QString full = QString(25, u'x');
        QLineEdit* text = p.edit("DevTextTxt");
        text->clear();
        QTest::keyClicks(text, full + "yz");
        QCOMPARE(text->text(), full);
        QLineEdit* capcode = p.edit("CapTxt");
        capcode->clear();
        QTest::keyClicks(capcode, "12345678a");
        QCOMPARE(capcode->text(), QStringLiteral("1234567"));
        p.go(11);
        QCOMPARE(FieldValue(p.table[9].text), full.toLatin1());
        QCOMPARE(FieldValue(p.table[9].capcode), QByteArray("1234567"));
    }

    // What the controller's code page lacks cannot be typed or pasted into the text: it would
    // reach the controller as "?". The rest of the typing goes in.
    void textKeepsToTheCodePage() {
        Page p;
        QLineEdit* text = p.edit("DevTextTxt");
        text->clear();
        QTest::keyClicks(text, QStringLiteral("Caf"));
        for (const QString& typed : {QStringLiteral("\u00e9"), QStringLiteral(" "),
                                     QStringLiteral("\u5927"), QStringLiteral("\u20ac")}) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
            QApplication::sendEvent(text, &key);
        }
        QCOMPARE(text->text(), QStringLiteral("Caf\u00e9 \u20ac"));
        text->insert(QStringLiteral("x\U0001F600"));
        QCOMPARE(text->text(), QStringLiteral("Caf\u00e9 \u20ac"));
        p.go(2);
        QCOMPARE(FieldValue(p.table[1].text), QByteArray("Caf\xE9 \x80"));
    }

    // The dome field holds 1 to 255: a stored value outside shows as the nearest bound, which
    // a commit after an edit of the page stores; left without an edit the value stays.
    void domeId_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("17") << 17 << 17;
        QTest::newRow("255") << 255 << 255;
        QTest::newRow("300") << 300 << 255;
    }
    void domeId() {
        QFETCH(int, stored);
        QFETCH(int, shown);
        Page p;
        p.table[12].domeId = std::uint16_t(stored);
        p.go(12);
        QCOMPARE(p.edit("DomeIDTxt")->text(), QString::number(shown));
        p.go(13);
        QCOMPARE(int(p.table[12].domeId), stored);
        p.go(12);
        p.check("DomeEnCk")->toggle();
        p.go(13);
        QCOMPARE(int(p.table[12].domeId), shown);
    }

    // Showing a slot and leaving it without a change of the user's, or after changes that were
    // taken back, commits nothing: the slot stays byte for byte as it was. A change commits the
    // page as it defines the slot.
    void unchangedSlotNotCommitted_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("dome");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("takeBack");
        QTest::addColumn<int>("committedFlags");
        QTest::addColumn<int>("committedDome");
        QTest::newRow("no edit") << 79 << 0 << false << false << 79 << 0;
        QTest::newRow("edit taken back") << 79 << 0 << true << true << 79 << 0;
        QTest::newRow("edit") << 79 << 0 << true << false << 76 << 1;
        QTest::newRow("dome above 255, no edit") << 0x8A << 300 << false << false << 0x8A << 300;
        QTest::newRow("dome above 255, edit") << 0x8A << 300 << true << false << 0x8A << 255;
    }
    void unchangedSlotNotCommitted() {
        QFETCH(int, flags);
        QFETCH(int, dome);
        QFETCH(bool, edit);
        QFETCH(bool, takeBack);
        QFETCH(int, committedFlags);
        QFETCH(int, committedDome);
        Page p;
        QList<int> stored;
        p.page->setSlotStore([&](int index, const DeviceSlot& slot) {
            stored << index;
            p.table[index] = slot;
        });
        QSignalSpy committed(p.page.get(), &DevicePage::slotCommitted);
        p.table[4] = MakeSlot(40, std::uint16_t(flags), kOutputSound, std::uint16_t(dome), 0x0300,
                              "12", "Room 4");
        const DeviceSlot before = p.table[4];
        p.go(4);
        if (edit)
            p.edit("DevTextTxt")->setText("Room 4 changed");
        if (takeBack)
            p.edit("DevTextTxt")->setText("Room 4");
        p.go(5);
        QCOMPARE(stored, edit && !takeBack ? QList<int>{4} : QList<int>{});
        QCOMPARE(committed.count(), int(stored.size()));
        QCOMPARE(int(p.table[4].deviceFlags), committedFlags);
        QCOMPARE(int(p.table[4].domeId), committedDome);
        if (stored.isEmpty())
            QVERIFY(p.table[4] == before);
    }

    void zoneMarks() {
        Page p(17);
        QListWidget* list = p.zoneLst();
        QCOMPARE(list->count(), 17);
        QCOMPARE(list->item(16)->text(), QStringLiteral("Zone16=000"));
        // Item 16 has no bit in the mask.
        list->item(16)->setCheckState(Qt::Checked);
        QCOMPARE(p.page->ZoneLstToMask(), std::uint16_t(0));
        list->item(15)->setCheckState(Qt::Checked);
        list->item(0)->setCheckState(Qt::Checked);
        QCOMPARE(p.page->ZoneLstToMask(), std::uint16_t(0x8001));
        p.go(2);
        QCOMPARE(p.table[1].zoneMask, std::uint16_t(0x8001));

        p.page->MaskToZoneLst(0x0005);
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->item(i)->checkState() == Qt::Checked, i == 0 || i == 2);
        p.go(1);
        QCOMPARE(list->item(15)->checkState(), Qt::Checked);
        QCOMPARE(list->item(16)->checkState(), Qt::Unchecked);
    }

    // A controller holds eight zone lamps: the items past them take no check from the user,
    // unless the slot lights that zone lamp, which can then be cleared.
    void zoneItemsPastTheEighthOnlyCleared() {
        Page p(10);
        p.table[4].zoneMask = 0x0201;
        p.go(4);
        auto userCheckable = [&p](int i) {
            return bool(p.zoneLst()->item(i)->flags() & Qt::ItemIsUserCheckable);
        };
        QVERIFY(userCheckable(7));
        QVERIFY(!userCheckable(8));
        QVERIFY(userCheckable(9));
        QVERIFY(p.zoneLst()->item(8)->toolTip().contains("A controller holds eight zone lamps"));
        p.zoneLst()->item(9)->setCheckState(Qt::Unchecked);
        p.go(5);
        QCOMPARE(p.table[4].zoneMask, std::uint16_t(0x0001));
        p.go(4);
        QVERIFY(!userCheckable(9));
        p.page->RefillZoneLst();
        QVERIFY(userCheckable(0));
        QVERIFY(!userCheckable(9));
    }

    // With eight zone lamps, bits 8 to 15 have no item: a commit keeps them, an edit of the
    // listed ones changes only those.
    void zoneBitsWithoutItemKept() {
        Page p;
        p.table[4].zoneMask = 0xA101;
        p.go(4);
        p.go(5);
        QCOMPARE(p.table[4].zoneMask, std::uint16_t(0xA101));
        p.go(4);
        p.zoneLst()->item(0)->setCheckState(Qt::Unchecked);
        p.zoneLst()->item(7)->setCheckState(Qt::Checked);
        p.go(5);
        QCOMPARE(p.table[4].zoneMask, std::uint16_t(0xA180));
    }

    void refillUnchecksAndTakesEntries() {
        Page p;
        p.zoneLst()->item(3)->setCheckState(Qt::Checked);
        p.zones.replace(3, "Lobby=12");
        p.page->RefillZoneLst();
        QCOMPARE(p.zoneLst()->item(3)->text(), QStringLiteral("Lobby=12"));
        QCOMPARE(p.zoneLst()->item(3)->checkState(), Qt::Unchecked);
    }

    // A refresh with pageLoaded cleared shows the table without committing the page.
    void refreshWithoutCommit() {
        Page p;
        p.edit("DevIDTxt")->setText("999");
        p.table[1].deviceId = 5;
        p.page->setPageLoaded(false);
        p.page->DevIdxTxtChange();
        QCOMPARE(p.table[1].deviceId, 5);
        QCOMPARE(p.edit("DevIDTxt")->text(), QStringLiteral("5"));
        QVERIFY(p.page->pageLoaded());
    }

    // Enter in Device ID moves to Pager Capcode, there to Text for Device, and no further.
    // The edit still gets its Enter.
    void enterMovesFocus() {
        Page p;
        p.page->show();
        QVERIFY(QTest::qWaitForWindowActive(p.page.get()));
        QLineEdit* id = p.edit("DevIDTxt");
        QSignalSpy idReturn(id, &QLineEdit::returnPressed);
        id->setFocus();
        QTest::keyClick(id, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), p.edit("CapTxt"));
        QCOMPARE(idReturn.size(), 1);
        QTest::keyClick(p.edit("CapTxt"), Qt::Key_Enter);
        QCOMPARE(QApplication::focusWidget(), p.edit("DevTextTxt"));
        QTest::keyClick(p.edit("DevTextTxt"), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), p.edit("DevTextTxt"));
    }
};

QTEST_MAIN(TestDevicePage)
#include "test_devicepage.moc"
