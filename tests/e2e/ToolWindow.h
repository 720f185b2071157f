#pragma once

#include "FindControl.h"

#include "app/QN520Main.h"
#include "ui/Zone.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

namespace qn520::simtest {

// Longer than any transfer of these tests takes, time-outs included.
inline constexpr int kTransferWaitMs = 120000;

// A window with COM1 standing for the simulator, short read time-outs for the tests of
// silence and a short pause after the general block.
struct Tool {
    explicit Tool(const QString& line) : zones(frm.zoneLampList(), &frm) {
        frm.setZonesFrm(&zones);
        ComPortMap ports;
        ports.setOverride(1, line);
        frm.SetComPortMap(ports);
        frm.SetLinkTiming(ReadTimeouts{100, 1500}, 50);
        frm.show();
    }
    template <class T = QWidget> T* get(const char* name) { return FindControl<T>(&frm, name); }
    QLineEdit* edit(const char* name) { return get<QLineEdit>(name); }
    QString status() { return get<QStatusBar>("StatusBar1")->currentMessage(); }
    void click(const char* button) { QTest::mouseClick(get<QPushButton>(button), Qt::LeftButton); }
    // Clicks a transfer button, checks that the window takes no input while the transfer
    // runs, and waits for its end.
    void transfer(const char* button) {
        QSignalSpy finished(&frm, &TQN520Frm::TransferFinished);
        click(button);
        QVERIFY(frm.isBusy());
        QVERIFY(!get<QPushButton>(button)->isEnabled());
        QVERIFY(!get("GeneralPage")->isEnabled());
        QVERIFY(finished.wait(kTransferWaitMs));
        QVERIFY(!frm.isBusy());
        QVERIFY(get<QPushButton>("LoadBtn")->isEnabled());
        QVERIFY(get("GeneralPage")->isEnabled());
    }
    void showIndex(int index) { edit("DevIdxTxt")->setText(QString::number(index)); }

    TQN520Frm frm;
    TZonesFrm zones;
};

} // namespace qn520::simtest
