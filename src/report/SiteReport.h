#pragma once

#include "model/Configuration.h"
#include "model/Result.h"

#include <QDateTime>
#include <QPageLayout>
#include <QString>

#include <memory>

class QPagedPaintDevice;
class QTextDocument;

namespace qn520 {

// The site report, the record of what was programmed that the technician leaves with the
// customer: a title with the date and where the configuration came from (a file or the
// controller), the site values of the General page, the zone lamps, the used devices in
// the columns of the All Devices tab, with the texts the pages show, and on a new page the
// "Zone Matrix": the used devices against the zone lamps, "X" where a device lights one.
std::unique_ptr<QTextDocument> SiteReportDocument(const Configuration& config,
                                                  const QString& source, const QDateTime& printed);

// The page the report is laid out on: landscape, so that the device columns fit, on Letter
// paper where the locale measures in inches and A4 elsewhere, with 12 mm margins.
QPageLayout ReportPageLayout();

// Paints the document onto the pages of a printer or a PDF writer: the device table's header
// row at the top of every page it continues on (the zone matrix's likewise), a new page where
// a paragraph asks for one, and "Page n of N" at the foot of each page.
// The document is laid out for the device's page first (a new layout only when the page
// differs from the last one).
void PrintReport(QTextDocument& document, QPagedPaintDevice& device);

// The report as the bytes of a PDF file.
QByteArray ReportPdf(QTextDocument& document);

// Writes the report as a PDF file, replacing the file at path as a whole (ReplaceFileContent).
// The failure message is "Unable to write to <path>", then a line with the reason.
Result<> WriteReportPdf(QTextDocument& document, const QString& path);

} // namespace qn520
