#include "FindDialog.h"

#include "Controls.h"
#include "link/DeviceWatcher.h"
#include "link/WorkerThread.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qn520 {

// The scan's reports, handed from the worker thread to the dialog's.
class TFindFrm::Reports : public ScanObserver {
public:
    Reports(WorkerThread& worker, TFindFrm* frm) : worker_(worker), frm_(frm) {}

    void asking(const ScanPort& port, int station) override {
        worker_.Post([frm = frm_, port, station] {
            frm->ScanLbl->setText(tr("Asking %1 for station %2").arg(PortTitle(port)).arg(station));
        });
    }
    void progress(int done, int total) override {
        worker_.Post([frm = frm_, done, total] {
            frm->ScanBar->setRange(0, total);
            frm->ScanBar->setValue(done);
        });
    }
    void answered(const StationAnswer& answer) override {
        worker_.Post([frm = frm_, answer] { frm->ShowAnswer(answer); });
    }
    void failed(const ScanFailure& failure) override {
        worker_.Post([frm = frm_, failure] { frm->ShowFailure(failure); });
    }

private:
    WorkerThread& worker_;
    TFindFrm* frm_; // used on the dialog's thread only
};

namespace {

constexpr int kNoAnswer = -1; // the row of AnswerList is a port that could not be scanned

QString Counted(qsizetype count, const QString& one, const QString& many) {
    return (count == 1 ? one : many).arg(count);
}

} // namespace

TFindFrm::TFindFrm(const ComPortMap& ports, QWidget* parent)
    : QDialog(parent), ports_(ports), worker_(new WorkerThread(this)),
      watcher_(new DeviceWatcher(this)) {
    SetUpDialog(this, QStringLiteral("FindFrm"), tr("Find Controller"), QSize(480, 400));

    // Created top to bottom, which is also the Tab order.
    PortLst = new QListWidget(this);
    PortLst->setObjectName(QStringLiteral("PortLst"));
    PortLst->setAccessibleName(tr("Serial devices"));
    ScanBtn = NewButton(this, QStringLiteral("ScanBtn"), tr("Scan"));
    ScanBar = new QProgressBar(this);
    ScanBar->setObjectName(QStringLiteral("ScanBar"));
    ScanBar->setAccessibleName(tr("Scan progress"));
    ScanBar->setValue(0);
    ScanLbl = new QLabel(this);
    ScanLbl->setObjectName(QStringLiteral("ScanLbl"));
    ScanLbl->setAccessibleName(tr("Scan status"));
    ScanLbl->setWordWrap(true);
    AnswerList = new QListWidget(this);
    AnswerList->setObjectName(QStringLiteral("AnswerList"));
    AnswerList->setAccessibleName(tr("Answers"));
    AnswerList->setWordWrap(true);
    UseBtn = NewButton(this, QStringLiteral("UseBtn"), tr("Use"));
    CancelBtn = NewButton(this, QStringLiteral("CancelBtn"), tr("Cancel"));
    ScanBtn->setDefault(true);

    auto* scanRow = new QHBoxLayout;
    scanRow->addWidget(ScanBtn);
    scanRow->addWidget(ScanBar, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(UseBtn);
    buttons->addWidget(CancelBtn);
    auto* column = new QVBoxLayout(this);
    column->addWidget(NewLabel(this, tr("Serial devices"), PortLst));
    column->addWidget(PortLst, 2);
    column->addLayout(scanRow);
    column->addWidget(ScanLbl);
    column->addWidget(NewLabel(this, tr("Answers"), AnswerList));
    column->addWidget(AnswerList, 3);
    column->addLayout(buttons);

    connect(ScanBtn, &QPushButton::clicked, this, &TFindFrm::ScanBtnClick);
    connect(UseBtn, &QPushButton::clicked, this, &TFindFrm::UseBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TFindFrm::CancelBtnClick);
    connect(AnswerList, &QListWidget::itemSelectionChanged, this, &TFindFrm::UpdateUseBtn);
    connect(AnswerList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (item->data(Qt::UserRole).toInt() != kNoAnswer)
            UseBtnClick();
    });
    connect(worker_, &WorkerThread::finished, this, [this] { FinishScan(outcome_); });
    connect(watcher_, &DeviceWatcher::changed, this, &TFindFrm::DevicesChanged);
    watcher_->Watch(ports_.devRoot());

    FillPortLst();
    UpdateUseBtn();
    ScanLbl->setText(PortLst->count() == 0 ? tr("No serial device found. Plug in the adapter.")
                                           : tr("Check the ports to scan and press Scan."));
}

TFindFrm::~TFindFrm() {
    // The scan reports to this dialog: it ends before anything of the dialog goes.
    delete worker_;
}

bool TFindFrm::isScanning() const {
    return worker_->IsRunning();
}

void TFindFrm::FillPortLst() {
    // A port listed before keeps its check mark.
    QHash<QString, bool> checked;
    for (int row = 0; row < PortLst->count(); ++row)
        checked.insert(listed_[row].device, PortLst->item(row)->checkState() == Qt::Checked);
    PortLst->clear();
    listed_ = ScanPorts(ports_);
    for (const ScanPort& port : listed_) {
        auto* item = new QListWidgetItem(ports_.describe(port.comNumber), PortLst);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.value(port.device, !port.builtIn) ? Qt::Checked
                                                                      : Qt::Unchecked);
    }
    if (PortLst->count() > 0)
        PortLst->setCurrentRow(0);
}

void TFindFrm::DevicesChanged() {
    if (isScanning()) {
        refreshAfterScan_ = true;
        return;
    }
    ports_.Rescan();
    FillPortLst();
}

void TFindFrm::SetScanning(bool scanning) {
    PortLst->setEnabled(!scanning);
    ScanBtn->setEnabled(!scanning);
    UpdateUseBtn();
}

void TFindFrm::UpdateUseBtn() {
    const QListWidgetItem* item = AnswerList->currentItem();
    UseBtn->setEnabled(item && item->isSelected() && item->data(Qt::UserRole).toInt() != kNoAnswer);
}

void TFindFrm::ScanBtnClick() {
    if (isScanning())
        return;
    QList<ScanPort> chosen;
    for (int row = 0; row < PortLst->count(); ++row)
        if (PortLst->item(row)->checkState() == Qt::Checked)
            chosen.append(listed_[row]);
    if (chosen.isEmpty()) {
        ScanLbl->setText(PortLst->count() == 0 ? tr("No serial device found. Plug in the adapter.")
                                               : tr("Check at least one port to scan."));
        return;
    }
    AnswerList->clear();
    answers_.clear();
    outcome_ = {};
    useAfterScan_ = false;
    SetScanning(true);
    worker_->Start([worker = worker_, frm = this, chosen, map = ports_,
                    waitMs = stationWaitMs_](std::stop_token stop) {
        Reports reports(*worker, frm);
        ScanOutcome outcome = ScanStations(chosen, map, {waitMs, std::move(stop)}, reports);
        worker->Post([frm, outcome = std::move(outcome)] { frm->outcome_ = outcome; });
    });
}

void TFindFrm::ShowAnswer(const StationAnswer& answer) {
    auto* item = new QListWidgetItem(AnswerText(answer), AnswerList);
    item->setData(Qt::UserRole, int(answers_.size()));
    answers_.append(answer);
    // The first answer is chosen, so that Use takes it at once.
    if (answers_.size() == 1)
        AnswerList->setCurrentItem(item);
}

void TFindFrm::ShowFailure(const ScanFailure& failure) {
    QString message = failure.message;
    message.replace(u'\n', u' ');
    auto* item =
        new QListWidgetItem(PortTitle(failure.port) + QStringLiteral(": ") + message, AnswerList);
    item->setData(Qt::UserRole, kNoAnswer);
    item->setFlags(Qt::ItemIsEnabled);
    item->setToolTip(failure.message);
}

void TFindFrm::FinishScan(const ScanOutcome& outcome) {
    SetScanning(false);
    const qsizetype found = outcome.answers.size();
    QString text;
    if (outcome.cancelled)
        text = Counted(found, tr("Scan stopped; %1 controller found so far."),
                       tr("Scan stopped; %1 controllers found so far."));
    else if (found > 0)
        text = Counted(found, tr("Found %1 controller. Choose it and press Use."),
                       tr("Found %1 controllers. Choose one and press Use."));
    else if (!outcome.failures.isEmpty())
        text = tr("No controller answered, and some ports could not be scanned (see the list).");
    else
        text = tr("No controller answered. Check the cable and that the controller is on, or "
                  "check more ports.");
    ScanLbl->setText(text);
    if (refreshAfterScan_) {
        refreshAfterScan_ = false;
        DevicesChanged();
    }
    emit scanFinished();
    if (closeAfterScan_) {
        closeAfterScan_ = false;
        QDialog::reject();
    } else if (std::exchange(useAfterScan_, false)) {
        UseBtnClick();
    }
}

void TFindFrm::UseBtnClick() {
    const QListWidgetItem* item = AnswerList->currentItem();
    const int index = item && item->isSelected() ? item->data(Qt::UserRole).toInt() : kNoAnswer;
    if (index == kNoAnswer)
        return;
    if (isScanning()) {
        // The port is closed before the window may open it.
        useAfterScan_ = true;
        worker_->RequestStop();
        return;
    }
    const StationAnswer& answer = answers_[index];
    // Adapters may have come or gone since the scan: the number the device has now.
    ports_.Rescan();
    const int now = ports_.comNumberOf(answer.port.device);
    choice_ = Choice{now > 0 ? now : answer.port.comNumber, answer.station};
    accept();
}

void TFindFrm::CancelBtnClick() {
    if (isScanning())
        worker_->RequestStop();
    else
        QDialog::reject();
}

void TFindFrm::reject() {
    CancelBtnClick();
}

void TFindFrm::closeEvent(QCloseEvent* event) {
    if (isScanning()) {
        event->ignore();
        closeAfterScan_ = true;
        worker_->RequestStop();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace qn520
