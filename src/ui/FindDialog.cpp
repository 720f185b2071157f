/*
 * Scans the chosen ports for controllers on a worker thread and lets the user take one of the
 * answers as the choice. The job works on copies and sends its reports and its outcome back by
 * Post(), so widgets and members are touched on the dialog's thread only. When the worker
 * finishes, FinishScan() shows the result and then carries out what had to wait for the end of the
 * scan: a refresh of the port list, closing the dialog, or using the chosen answer. The rows of
 * the port list match listed_ by position, while answer rows carry an index into answers_.
 */
#include "FindDialog.h"

#include "Controls.h"
#include "link/DeviceWatcher.h"
#include "link/WorkerThread.h"

#include "model/SiteSettings.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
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
        // The posted function runs after this call has returned, so it holds copies of the port
        // and the station and not the references.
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

// Both texts hold %1 for the count and arrive translated, so a language can word one and many
// differently.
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
    AddNetBtn = NewButton(this, QStringLiteral("AddNetBtn"), tr("Add Network Port..."));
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
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(AddNetBtn);
    addRow->addStretch();
    column->addLayout(addRow);
    column->addLayout(scanRow);
    column->addWidget(ScanLbl);
    column->addWidget(NewLabel(this, tr("Answers"), AnswerList));
    column->addWidget(AnswerList, 3);
    column->addLayout(buttons);

    connect(ScanBtn, &QPushButton::clicked, this, &TFindFrm::ScanBtnClick);
    connect(AddNetBtn, &QPushButton::clicked, this, &TFindFrm::AddNetBtnClick);
    connect(UseBtn, &QPushButton::clicked, this, &TFindFrm::UseBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TFindFrm::CancelBtnClick);
    connect(AnswerList, &QListWidget::itemSelectionChanged, this, &TFindFrm::UpdateUseBtn);
    // Activating a row, for instance by double click or Enter, works like Use, except on the row
    // of a failed port.
    connect(AnswerList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (item->data(Qt::UserRole).toInt() != kNoAnswer)
            UseBtnClick();
    });
    // outcome_ is read when the signal arrives, not when it is connected. This relies on the job's
    // last post, which stores the outcome, having run by then.
    connect(worker_, &WorkerThread::finished, this, [this] { FinishScan(outcome_); });
    connect(watcher_, &DeviceWatcher::changed, this, &TFindFrm::DevicesChanged);
    watcher_->Watch(ports_.devRoot());

    FillPortLst();
    UpdateUseBtn();
    ScanLbl->setText(PortLst->count() == 0 ? tr("No serial device found. Plug in the adapter.")
                                           : tr("Check the ports to scan and press Scan."));
}

// As a child of the dialog the worker would otherwise be deleted in the QObject destructor, when
// members such as ports_ and answers_ are already gone.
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
    // The marks are stored by device and not by COM number or row, as both can change in a rescan.
    // They must be read before listed_ is replaced, while its entries still match the rows.
    for (int row = 0; row < PortLst->count(); ++row)
        checked.insert(listed_[row].device, PortLst->item(row)->checkState() == Qt::Checked);
    PortLst->clear();
    listed_ = ScanPorts(ports_);
    for (const ScanPort& port : listed_) {
        auto* item = new QListWidgetItem(ports_.describe(port.comNumber), PortLst);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A port not listed before starts checked unless it is built in. A built-in port the user
        // has ticked stays ticked when the list is filled again.
        item->setCheckState(checked.value(port.device, !port.builtIn) ? Qt::Checked
                                                                      : Qt::Unchecked);
    }
    if (PortLst->count() > 0)
        PortLst->setCurrentRow(0);
}

void TFindFrm::DevicesChanged() {
    // The list stays as it is during a scan. FinishScan() calls this method again, so several
    // changes during one scan lead to a single refresh.
    if (isScanning()) {
        refreshAfterScan_ = true;
        return;
    }
    ports_.Rescan();
    FillPortLst();
}

void TFindFrm::AddNetBtnClick() {
    if (isScanning())
        return;
    QDialog ask(this);
    SetUpDialog(&ask, QStringLiteral("AddNetFrm"), tr("Add Network Port"), QSize(360, 160));
    auto* HostTxt = new QLineEdit(&ask);
    HostTxt->setObjectName(QStringLiteral("HostTxt"));
    HostTxt->setAccessibleName(tr("Host"));
    auto* NetPortTxt = new QLineEdit(&ask);
    NetPortTxt->setObjectName(QStringLiteral("NetPortTxt"));
    NetPortTxt->setAccessibleName(tr("Port"));
    auto* NetModeCb = new QComboBox(&ask);
    NetModeCb->setObjectName(QStringLiteral("NetModeCb"));
    NetModeCb->setAccessibleName(tr("Kind"));
    // The item data is the scheme put in front of "://" when the address is parsed below.
    NetModeCb->addItem(tr("RFC 2217"), QStringLiteral("rfc2217"));
    NetModeCb->addItem(tr("Raw TCP"), QStringLiteral("tcp"));
    auto* NetLbl = new QLabel(&ask);
    NetLbl->setObjectName(QStringLiteral("NetLbl"));
    NetLbl->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    auto* form = new QFormLayout;
    form->addRow(NewLabel(&ask, tr("Host"), HostTxt), HostTxt);
    form->addRow(NewLabel(&ask, tr("Port"), NetPortTxt), NetPortTxt);
    form->addRow(NewLabel(&ask, tr("Kind"), NetModeCb), NetModeCb);
    auto* column = new QVBoxLayout(&ask);
    column->addLayout(form);
    column->addWidget(NetLbl);
    column->addWidget(buttons);
    std::optional<NetworkAddress> address;
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    // The lambda uses the local widgets and address by reference; this works because exec()
    // returns before they go out of scope.
    connect(buttons, &QDialogButtonBox::accepted, &ask, [&] {
        QString host = HostTxt->text().trimmed();
        if (host.contains(u':') && !host.startsWith(u'['))
            host = u'[' + host + u']';
        const Result<NetworkAddress> parsed =
            ParseNetworkAddress(NetModeCb->currentData().toString() + QStringLiteral("://") + host +
                                u':' + NetPortTxt->text().trimmed());
        // An address that cannot be parsed keeps the dialog open, with the reason shown below the
        // fields.
        if (!parsed) {
            NetLbl->setText(parsed.message());
            return;
        }
        address = *parsed;
        ask.accept();
    });
    if (ask.exec() == QDialog::Accepted && address)
        AddNetworkPort(*address);
}

// Gives the address the lowest COM number that has no device yet and returns true; returns false
// when it is listed already or no number is free. If COM5 is the first number without a device,
// the address becomes COM5. ScanLbl tells the result in each case.
bool TFindFrm::AddNetworkPort(const NetworkAddress& address) {
    const QString url = address.url();
    if (const int listed = ports_.comNumberOf(url); listed > 0) {
        ScanLbl->setText(tr("%1 is listed already as COM%2.").arg(url).arg(listed));
        return false;
    }
    for (int n = SiteSettings::kComMin; n <= SiteSettings::ComMax(); ++n) {
        if (!ports_.device(n).isEmpty())
            continue;
        ports_.setOverride(n, url);
        // The list is filled only after the override is set, so that the new port can appear in
        // it; the other ports keep their check marks.
        FillPortLst();
        ScanLbl->setText(tr("COM%1 now stands for %2.").arg(n).arg(url));
        return true;
    }
    ScanLbl->setText(
        tr("Every COM number stands for a device already; %1 was not added.").arg(url));
    return false;
}

// Use and Cancel are not locked during a scan, because both can end it early.
void TFindFrm::SetScanning(bool scanning) {
    AddNetBtn->setEnabled(!scanning);
    PortLst->setEnabled(!scanning);
    ScanBtn->setEnabled(!scanning);
    UpdateUseBtn();
}

// The current row need not be selected, so both are tested; rows of failed ports cannot be
// selected and carry kNoAnswer.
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
    // The rows hold indexes into answers_, so the list and answers_ are emptied together. The
    // outcome and a pending Use of the last scan are dropped as well.
    AnswerList->clear();
    answers_.clear();
    outcome_ = {};
    useAfterScan_ = false;
    SetScanning(true);
    // The job gets its own copies of the chosen ports, the port map and the wait time, so it reads
    // no member of the dialog while it runs. The stop token goes on to ScanStations(), which is
    // how RequestStop() reaches the scan.
    worker_->Start([worker = worker_, frm = this, chosen, map = ports_,
                    waitMs = stationWaitMs_](std::stop_token stop) {
        Reports reports(*worker, frm);
        ScanOutcome outcome = ScanStations(chosen, map, {waitMs, std::move(stop)}, reports);
        // Posted like the reports, so that outcome_ is written on the dialog's thread, ahead of
        // its use in FinishScan().
        worker->Post([frm, outcome = std::move(outcome)] { frm->outcome_ = outcome; });
    });
}

void TFindFrm::ShowAnswer(const StationAnswer& answer) {
    auto* item = new QListWidgetItem(AnswerText(answer), AnswerList);
    // The size before the append is the index the answer is about to get: the third answer finds
    // two entries and stores 2.
    item->setData(Qt::UserRole, int(answers_.size()));
    answers_.append(answer);
    // The first answer is chosen, so that Use takes it at once.
    if (answers_.size() == 1)
        AnswerList->setCurrentItem(item);
}

void TFindFrm::ShowFailure(const ScanFailure& failure) {
    QString message = failure.message;
    // The row shows the message on one line; the tool tip keeps its line breaks.
    message.replace(u'\n', u' ');
    auto* item =
        new QListWidgetItem(PortTitle(failure.port) + QStringLiteral(": ") + message, AnswerList);
    item->setData(Qt::UserRole, kNoAnswer);
    // Without the selectable flag the row cannot become a choice for Use.
    item->setFlags(Qt::ItemIsEnabled);
    item->setToolTip(failure.message);
}

// The steps run in a fixed order: unlock the widgets, show the result, refresh the ports, emit
// scanFinished, and only then close or use. Listeners therefore hear of the end before the dialog
// can close.
void TFindFrm::FinishScan(const ScanOutcome& outcome) {
    SetScanning(false);
    const qsizetype found = outcome.answers.size();
    QString text;
    // A stopped scan is reported as stopped whatever it found. Failures are mentioned only when
    // nothing answered: one answer and two failed ports give the "Found" text.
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
    // The worker must no longer count as running here, or DevicesChanged() would only set the flag
    // again.
    if (refreshAfterScan_) {
        refreshAfterScan_ = false;
        DevicesChanged();
    }
    emit scanFinished();
    // Closing wins over a pending Use if both were asked for during the scan.
    if (closeAfterScan_) {
        closeAfterScan_ = false;
        QDialog::reject();
    } else if (std::exchange(useAfterScan_, false)) {
        // The flag is already cleared at this point, and the selection is read afresh, so a row
        // chosen while the scan was stopping is the one used.
        UseBtnClick();
    }
}

void TFindFrm::UseBtnClick() {
    const QListWidgetItem* item = AnswerList->currentItem();
    const int index = item && item->isSelected() ? item->data(Qt::UserRole).toInt() : kNoAnswer;
    if (index == kNoAnswer)
        return;
    // During a scan the click only notes the wish and stops the scan; FinishScan() calls this
    // method again to complete it.
    if (isScanning()) {
        // The port is closed before the window may open it.
        useAfterScan_ = true;
        worker_->RequestStop();
        return;
    }
    const StationAnswer& answer = answers_[index];
    // Adapters may have come or gone since the scan: the number the device has now. A device
    // that is gone is refused, as its old number may stand for another device by now.
    ports_.Rescan();
    const QString& device = answer.port.device;
    // The device name identifies the port, not the number it had in the scan: an adapter that
    // answered as COM5 and is now COM7 gives 7, and 0 means it has no number any more. A network
    // port has no file to look for, so the number alone decides there.
    const int now = ports_.comNumberOf(device);
    if (now == 0 || (!IsNetworkPortName(device) && !QFileInfo::exists(device))) {
        ScanLbl->setText(tr("%1 is no longer there. Plug it in again and scan again.")
                             .arg(PortTitle(answer.port)));
        return;
    }
    // The choice is stored before accept(), so it is in place when the dialog reports that it was
    // accepted.
    choice_ = Choice{now, answer.station, device};
    accept();
}

// During a scan this only stops it and leaves the dialog open with the answers found so far; a
// press after that closes the dialog.
void TFindFrm::CancelBtnClick() {
    if (isScanning())
        worker_->RequestStop();
    else
        QDialog::reject();
}

// Qt calls this for the Escape key, which therefore acts like Cancel. CancelBtnClick() has to name
// QDialog::reject() explicitly, as a plain reject() would lead back here without end.
void TFindFrm::reject() {
    CancelBtnClick();
}

// Unlike Cancel, closing the window during a scan is remembered: the event is ignored for now and
// FinishScan() closes the dialog once the worker has ended.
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
