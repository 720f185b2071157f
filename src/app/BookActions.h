#pragma once

#include "TransferReports.h"
#include "model/Configuration.h"

#include <QHash>
#include <QString>

#include <functional>

class QByteArray;
class QWidget;

namespace qn520 {

// The window's part in the site book: the "Site Book" dialog on the book given with --book or
// chosen there last, and after a completed load, verified send or compare the offer to record
// what the controller holds, under the last name used for that port and station.
class BookActions {
public:
    // The site book the window records into; empty for none.
    void setFolder(const QString& folder) { folder_ = folder; }
    const QString& folder() const { return folder_; }

    // Opens "Site Book". current gives the tool's configuration; a version opened there is
    // handed to opened with the name of where it came from.
    void OpenDialog(QWidget* parent, const std::function<Configuration()>& current,
                    const std::function<void(const QByteArray&, const QString&)>& opened);

    // With a book open: asks for the name to record held under, what the controller on the
    // settings' port and station holds after a transfer of this kind (differences: what the
    // verify or compare found). The version names the port by its device and adapter, as the
    // command-line tool names a port given by its device; by its COM number when it stands
    // for none. The status text of the outcome; empty when nothing was asked or the user
    // declined.
    QString OfferRecord(QWidget* parent, TransferKind kind, qsizetype differences,
                        Configuration held, const SiteSettings& settings, const QString& device,
                        const QString& adapterName);

private:
    QString folder_;
    // The name last recorded for each "COMn/station".
    QHash<QString, QString> names_;
};

} // namespace qn520
