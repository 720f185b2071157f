#pragma once

#include "link/ComPortMap.h"
#include "link/PortName.h"
#include "link/StationScan.h"

#include <QDialog>

#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;

namespace qn520 {

class DeviceWatcher;
class WorkerThread;

// The "Find Controller" dialog: the serial devices with their COM numbers and adapter names,
// each with a check box (USB adapters checked, built-in ports not, since other equipment may
// hang on them). "Scan" asks stations 1 to 15 on each checked port in turn, on a worker
// thread with its progress shown, and lists every answer and every port that could not be
// scanned with the reason. "Use" takes the chosen answer; "Cancel" stops a scan at once, or
// closes the dialog when none runs. The list follows adapters plugged in or pulled out.
// "Add Network Port..." adds a serial device server's port (host, port, raw or RFC 2217) under
// the first free COM number; it is scanned like the others.
class TFindFrm : public QDialog {
    Q_OBJECT
public:
    // What "Use" chose: the COM number that stands for the answering device now, the device
    // (a path or a network address) and the station.
    struct Choice {
        int comNumber = 0;
        int station = 0;
        QString device;
    };

    // ports says what the COM numbers stand for; the dialog keeps a copy and scans it again
    // when the device folder changes.
    explicit TFindFrm(const ComPortMap& ports, QWidget* parent = nullptr);
    ~TFindFrm() override;

    // After "Use": the choice; nothing otherwise.
    const std::optional<Choice>& choice() const { return choice_; }
    bool isScanning() const;
    // Test hook: the wait for each station's answer (kStationWaitMs otherwise).
    void setStationWaitMs(int ms) { stationWaitMs_ = ms; }

    void ScanBtnClick();
    // Asks for a device server's address and adds it.
    void AddNetBtnClick();
    // Lists address under the first COM number that stands for nothing, checked; false, with
    // the reason shown, when every number is taken.
    bool AddNetworkPort(const NetworkAddress& address);
    // The COM numbers as the dialog has them, with the network ports added.
    const ComPortMap& ports() const { return ports_; }
    // Takes the selected answer; during a scan, the scan is stopped first.
    void UseBtnClick();
    // Stops a running scan; closes the dialog when none runs.
    void CancelBtnClick();

signals:
    // A scan has ended, completed or cancelled, and its answers are listed.
    void scanFinished();

public slots:
    // Esc: as "Cancel".
    void reject() override;

protected:
    // Closing the window during a scan stops the scan, then closes.
    void closeEvent(QCloseEvent* event) override;

private:
    class Reports;

    void FillPortLst();
    void SetScanning(bool scanning);
    void ShowAnswer(const StationAnswer& answer);
    void ShowFailure(const ScanFailure& failure);
    void FinishScan(const ScanOutcome& outcome);
    void DevicesChanged();
    void UpdateUseBtn();

    ComPortMap ports_;
    QList<ScanPort> listed_; // the rows of PortLst
    QList<StationAnswer> answers_;
    std::optional<Choice> choice_;
    int stationWaitMs_ = kStationWaitMs;
    bool refreshAfterScan_ = false;
    bool useAfterScan_ = false;
    bool closeAfterScan_ = false;
    ScanOutcome outcome_;
    WorkerThread* worker_;
    DeviceWatcher* watcher_;

    QListWidget* PortLst;
    QPushButton* AddNetBtn;
    QPushButton* ScanBtn;
    QProgressBar* ScanBar;
    QLabel* ScanLbl;
    QListWidget* AnswerList;
    QPushButton* UseBtn;
    QPushButton* CancelBtn;
};

} // namespace qn520
