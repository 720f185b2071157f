/*
 * Runs the site book dialog and, after a transfer, asks for a name and records the held
 * configuration under it. Both share the folder: the one the dialog ends with replaces it, and
 * while it is empty nothing is offered. Names are remembered per port and station to fill in the
 * next prompt.
 */
#include "BookActions.h"

#include "book/SiteBook.h"
#include "ui/SiteBookDialog.h"

#include <QObject>

namespace qn520 {

void BookActions::OpenDialog(QWidget* parent, const std::function<Configuration()>& current,
                             const std::function<void(const QByteArray&, const QString&)>& opened) {
    TSiteBookFrm book(folder_, current, parent);
    QObject::connect(&book, &TSiteBookFrm::versionOpened, &book, opened);
    book.exec();
    // Taken over however the dialog was closed, so later offers go to the book shown last.
    folder_ = book.folder();
}

QString BookActions::OfferRecord(QWidget* parent, TransferKind kind, qsizetype differences,
                                 Configuration held, const SiteSettings& settings,
                                 const QString& device, const QString& adapterName) {
    if (folder_.isEmpty())
        return {};
    // The version carries the station that was addressed, whatever station the held settings name.
    held.settings.station = settings.station;
    held.settings.stationText = settings.stationText;
    const QString where = StationOnPort(
        settings.station, device.isEmpty() ? QStringLiteral("COM%1").arg(settings.comPort) : device,
        adapterName);
    const QString found = differences == 1 ? QObject::tr("1 difference")
                                           : QObject::tr("%1 differences").arg(differences);
    // Only a verify with 0 differences reads as verified; with 1 it says "verify found 1
    // difference".
    const QString happened =
        kind == TransferKind::Load ? QObject::tr("Loaded from %1").arg(where)
        : kind == TransferKind::Verify
            ? QObject::tr("Sent from the tool to %1; ").arg(where) +
                  (differences == 0 ? QObject::tr("verified: the controller holds what was sent")
                                    : QObject::tr("verify found %1").arg(found))
            : QObject::tr("Compared at %1: %2 from the tool").arg(where, found);
    const QString key = QStringLiteral("COM%1/%2").arg(settings.comPort).arg(settings.station);
    const QString name =
        AskBookName(parent, QObject::tr("Record what the controller holds in the site book as:"),
                    names_.value(key));
    if (name.isEmpty())
        return {};
    // Kept before recording, so the name is offered again whatever the recording returns.
    names_.insert(key, name);
    return RecordInBook(parent, folder_, name, held, happened);
}

} // namespace qn520
