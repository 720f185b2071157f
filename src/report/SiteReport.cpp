#include "SiteReport.h"

#include "config/FileAccess.h"
#include "model/DeviceColumns.h"
#include "model/SlotText.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <vector>

namespace qn520 {
namespace {

constexpr int kBodyPointSize = 9;
constexpr int kTitlePointSize = 16;
constexpr int kHeadingPointSize = 12;
constexpr int kPdfResolution = 300;
// The resolution of the document's lengths (cell padding, borders, margins).
constexpr int kLayoutDpi = 96;
constexpr qreal kMarginMm = 12;
// What a page's part leaves out at its top and bottom edges, in the layout's units.
constexpr qreal kEdgeGap = 0.01;

QTextCharFormat TextFormat(int pointSize, bool bold = false) {
    QTextCharFormat format;
    format.setFontPointSize(pointSize);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontStyleStrategy(QFont::PreferNoShaping);
    return format;
}

void Heading(QTextCursor& cursor, const QString& text, int pointSize, bool newPage = false) {
    QTextBlockFormat block;
    if (newPage)
        block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    block.setTopMargin(pointSize);
    block.setBottomMargin(pointSize / 3);
    cursor.insertBlock(block, TextFormat(pointSize, true));
    cursor.insertText(text);
}

void Paragraph(QTextCursor& cursor, const QString& text) {
    QTextBlockFormat block;
    block.setTopMargin(4);
    cursor.insertBlock(block, TextFormat(kBodyPointSize));
    cursor.insertText(text);
}

// A table with a bold header row that repeats on every page, and the rows below it; its
// width and its columns' shares of it in percent, or none: each column is then at least as
// wide as its longest word, and the rest of the width goes to the columns with more text.
// The cursor ends behind the table.
void Table(QTextCursor& cursor, const QStringList& header, const QList<QStringList>& rows,
           int widthPercent, const QList<int>& columnPercents) {
    QTextTableFormat format;
    format.setHeaderRowCount(1);
    format.setCellPadding(3);
    format.setCellSpacing(0);
    format.setBorder(0.5);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    QList<QTextLength> widths;
    for (int w : columnPercents)
        widths << QTextLength(QTextLength::PercentageLength, w);
    if (!widths.isEmpty())
        format.setColumnWidthConstraints(widths);
    format.setWidth(QTextLength(QTextLength::PercentageLength, widthPercent));
    QTextTable* table = cursor.insertTable(int(rows.size()) + 1, int(header.size()), format);
    const QTextCharFormat headerText = TextFormat(kBodyPointSize, true);
    const QTextCharFormat bodyText = TextFormat(kBodyPointSize);
    QTextCharFormat shaded;
    shaded.setBackground(QColor(0xE8, 0xE8, 0xE8));
    for (int c = 0; c < header.size(); ++c) {
        QTextTableCell cell = table->cellAt(0, c);
        cell.setFormat(shaded);
        cell.firstCursorPosition().insertText(header[c], headerText);
    }
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < header.size() && c < rows[r].size(); ++c)
            table->cellAt(r + 1, c).firstCursorPosition().insertText(rows[r][c], bodyText);
    cursor.movePosition(QTextCursor::End);
}

} // namespace

std::unique_ptr<QTextDocument> SiteReportDocument(const Configuration& config,
                                                  const QString& source, const QDateTime& printed) {
    auto document = std::make_unique<QTextDocument>();
    QFont font = document->defaultFont();
    font.setPointSize(kBodyPointSize);
    // No ligatures: the PDF's text is searched and copied as typed ("fi", not one glyph).
    font.setStyleStrategy(QFont::PreferNoShaping);
    document->setDefaultFont(font);
    document->setDocumentMargin(0);
    QTextCursor cursor(document.get());

    cursor.insertText(QStringLiteral("QN520 Site Report"), TextFormat(kTitlePointSize, true));
    Paragraph(cursor,
              QStringLiteral("Printed: ") + QLocale().toString(printed, QLocale::LongFormat));
    // The path as the user's system writes it (backslashes on Windows).
    Paragraph(cursor, QStringLiteral("Configuration from: ") + QDir::toNativeSeparators(source));

    const SiteSettings& s = config.settings;
    Heading(cursor, QStringLiteral("General"), kHeadingPointSize);
    Table(cursor, {QStringLiteral("Setting"), QStringLiteral("Value")},
          {
              {QStringLiteral("Station for Reports"), QString::number(s.station)},
              {QStringLiteral("Fault Window in Hours"), QString::number(s.faultHours)},
              {QStringLiteral("Momentary Time in Sec."), QString::number(s.momentarySeconds)},
              {QStringLiteral("Egress Arm Time"), TimeText(s.armHour, s.armMinute, s.armItem)},
              {QStringLiteral("Egress Disarm Time"),
               TimeText(s.disarmHour, s.disarmMinute, s.disarmItem)},
              {QStringLiteral("Pager Escalation Capcode, Level 1"), s.level1Capcode},
              {QStringLiteral("Pager Escalation Capcode, Level 2"), s.level2Capcode},
          },
          45, {70, 30});

    Heading(cursor, QStringLiteral("Zone Lamps"), kHeadingPointSize);
    QList<QStringList> zones;
    for (int i = 0; i < config.zones.count(); ++i)
        zones << QStringList{QString::number(i + 1), config.zones.name(i), config.zones.value(i)};
    if (zones.isEmpty())
        Paragraph(cursor, QStringLiteral("No zone lamps."));
    else
        Table(cursor, {QStringLiteral("Zone Lamp"), QStringLiteral("Name"), QStringLiteral("ID")},
              zones, 45, {20, 60, 20});

    const std::vector<int> indexes = ListedSlots(config.devices, false);
    Heading(cursor, QStringLiteral("Devices (%1 used)").arg(indexes.size()), kHeadingPointSize);
    QList<QStringList> devices;
    devices.reserve(qsizetype(indexes.size()));
    for (int index : indexes) {
        QStringList row;
        for (int c = 0; c < kDeviceColumnCount; ++c)
            row << DeviceColumnText(DeviceColumn(c), index, config.devices[index], config.zones);
        devices << row;
    }
    if (devices.isEmpty()) {
        Paragraph(cursor, QStringLiteral("No device is programmed."));
        return document;
    }
    Table(cursor, DeviceColumnNames(), devices, 100, {});

    // Which zone lamps each device lights, on a page of its own.
    const int zoneCount = ZoneMatrixZoneCount(config.zones);
    if (zoneCount == 0)
        return document;
    Heading(cursor, QStringLiteral("Zone Matrix"), kHeadingPointSize, true);
    QList<QStringList> matrix;
    matrix.reserve(qsizetype(indexes.size()));
    for (int index : indexes) {
        const DeviceSlot& slot = config.devices[index];
        QStringList row;
        for (DeviceColumn column : kZoneMatrixLeadColumns)
            row << DeviceColumnText(column, index, slot, config.zones);
        for (int zone = 0; zone < zoneCount; ++zone)
            row << (HasZone(slot.zoneMask, zone) ? QStringLiteral("X") : QString());
        matrix << row;
    }
    Table(cursor, ZoneMatrixHeader(config.zones), matrix, 100, {});
    return document;
}

QPageLayout ReportPageLayout() {
    const bool inches = QLocale().measurementSystem() == QLocale::ImperialUSSystem;
    return QPageLayout(
        QPageSize(inches ? QPageSize::Letter : QPageSize::A4), QPageLayout::Landscape,
        QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

namespace {

// A page's part of the document: from top to bottom, under the header rows of the table it
// continues, if any (headerTop to headerBottom).
struct PageSlice {
    qreal top = 0, bottom = 0;
    qreal headerTop = 0, headerBottom = 0;
};

// A laid-out table's rows: the top of each, and the table's bottom.
struct TableRows {
    std::vector<qreal> tops;
    qreal bottom = 0;
    int headerRows = 0;
};

std::vector<TableRows> LaidOutTables(QTextDocument& document) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    std::vector<TableRows> tables;
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        const QTextTableFormat format = table->format();
        const qreal inset = format.cellPadding() + format.border();
        const QRectF box = layout->frameBoundingRect(table);
        TableRows rows;
        rows.bottom = box.bottom();
        rows.headerRows = format.headerRowCount();
        rows.tops.push_back(box.top());
        for (int r = 1; r < table->rows(); ++r)
            rows.tops.push_back(
                layout->blockBoundingRect(table->cellAt(r, 0).firstCursorPosition().block()).top() -
                inset);
        tables.push_back(std::move(rows));
    }
    return tables;
}

// Cuts the laid-out document into pages of the given height. A page ends where a table row
// or a paragraph begins, never inside one (unless one alone is taller than a page), and
// always before a paragraph that asks for a new page; a page that continues a table starts
// with that table's header rows.
std::vector<PageSlice> Paginate(QTextDocument& document, qreal pageHeight) {
    const std::vector<TableRows> tables = LaidOutTables(document);
    std::vector<qreal> breaks;
    std::vector<qreal> newPages;
    for (QTextFrame::iterator it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        if (!block.isValid())
            continue;
        const qreal top = document.documentLayout()->blockBoundingRect(block).top();
        breaks.push_back(top);
        if (block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            newPages.push_back(top);
    }
    for (const TableRows& table : tables) {
        breaks.push_back(table.tops.front());
        for (std::size_t r = std::size_t(table.headerRows); r < table.tops.size(); ++r)
            breaks.push_back(table.tops[r]);
        breaks.push_back(table.bottom);
    }
    std::sort(breaks.begin(), breaks.end());

    const qreal end = document.documentLayout()->documentSize().height();
    std::vector<PageSlice> pages;
    for (qreal top = 0; top < end - 0.5;) {
        PageSlice page;
        page.top = top;
        for (const TableRows& table : tables) {
            const std::size_t body = std::size_t(table.headerRows);
            if (body > 0 && body < table.tops.size() && top > table.tops[body] - 0.5 &&
                top < table.bottom) {
                page.headerTop = table.tops.front();
                page.headerBottom = table.tops[body];
            }
        }
        const qreal limit = top + pageHeight - (page.headerBottom - page.headerTop);
        page.bottom = std::min(limit, end);
        if (limit < end) {
            const auto last = std::upper_bound(breaks.begin(), breaks.end(), limit);
            if (last != breaks.begin() && *std::prev(last) > top + 0.5)
                page.bottom = *std::prev(last);
        }
        for (qreal newPage : newPages)
            if (newPage > top + 0.5 && newPage < page.bottom)
                page.bottom = newPage;
        pages.push_back(page);
        top = page.bottom;
    }
    return pages;
}

// Draws the document's part from top to bottom at y on the painter.
void DrawPart(QTextDocument& document, QPainter& painter, qreal top, qreal bottom, qreal y) {
    const QRectF clip(0, top, document.pageSize().width(), bottom - top);
    painter.save();
    painter.translate(0, y - top);
    painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    // The layout also draws a paragraph that only touches the part's edge; the painter's clip
    // hides it, but its text would still be in the PDF, found on this page as well.
    context.clip = clip.adjusted(0, kEdgeGap, 0, -kEdgeGap);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace

void PrintReport(QTextDocument& document, QPagedPaintDevice& device) {
    // The document is laid out once as one long page, in the 96 dpi units of its lengths, as
    // wide as the page's printable area, and cut into pages here: Qt's own pagination lays a
    // long table out again for every pass and breaks rows across pages.
    const QRectF body = device.pageLayout().paintRectPixels(kLayoutDpi);
    const qreal footHeight = kBodyPointSize * kLayoutDpi / 72.0 * 2.5;
    const QSizeF pageSize(body.width(), -1);
    if (document.pageSize() != pageSize)
        document.setPageSize(pageSize);
    const std::vector<PageSlice> pages = Paginate(document, body.height() - footHeight);
    const qreal scaleX = device.width() / body.width();
    const qreal scaleY = device.height() / body.height();

    QPainter painter(&device);
    const QFont footFont(document.defaultFont(), &device);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        if (page > 0)
            device.newPage();
        const PageSlice& slice = pages[page];
        painter.save();
        painter.scale(scaleX, scaleY);
        const qreal headerHeight = slice.headerBottom - slice.headerTop;
        if (headerHeight > 0)
            DrawPart(document, painter, slice.headerTop, slice.headerBottom, 0);
        DrawPart(document, painter, slice.top, slice.bottom, headerHeight);
        painter.restore();
        painter.setFont(footFont);
        painter.drawText(
            QRectF(0, device.height() - footHeight * scaleY, device.width(), footHeight * scaleY),
            Qt::AlignRight | Qt::AlignBottom,
            QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages.size()));
    }
}

QByteArray ReportPdf(QTextDocument& document) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kPdfResolution);
        writer.setPageLayout(ReportPageLayout());
        writer.setTitle(QStringLiteral("QN520 Site Report"));
        writer.setCreator(QStringLiteral("QN520 programming tool"));
        PrintReport(document, writer);
    }
    return buffer.data();
}

Result<> WriteReportPdf(QTextDocument& document, const QString& path) {
    if (const Result<> written = ReplaceFileContent(path, ReportPdf(document)); !written)
        return Failure{QStringLiteral("Unable to write to ") + path + u'\n' + written.message(),
                       written.code()};
    return {};
}

} // namespace qn520
