/*
 * Browses the recorded versions of controller configurations in a book folder and compares a
 * version with the tool's values or with another version. Control runs down a chain: opening a
 * book fills the controller list, the current controller's history fills the version grid, and the
 * rows selected there decide what the difference grid shows. The chain shares book_, which is
 * empty until a folder opens, and versions_, whose indexes are the row numbers of the version
 * grid. Opening a version hands its bytes out by a signal and closes the dialog; recording asks
 * for a name, writes the tool's configuration and refreshes the lists.
 */
#include "SiteBookDialog.h"

#include "Controls.h"
#include "FileDialogs.h"
#include "Messages.h"

#include "config/ConfigFile.h"
#include "config/IniFile.h"
#include "config/TimeNotation.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qn520 {
namespace {

// Replaces the grid's contents. The selection goes first because it is kept by position: with row
// 2 selected, the new row 2 would otherwise stay selected although it holds something else.
// Clearing a selection in VersionGrid also runs VersionGridChange, which then finds no row chosen.
void FillGrid(QTableWidget* grid, const QList<QStringList>& rows) {
    grid->clearSelection();
    grid->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row)
        for (int column = 0; column < rows[row].size(); ++column) {
            auto* cell = new QTableWidgetItem(rows[row][column]);
            cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled); // read only
            // The grid takes ownership of the cell and deletes the item it replaces.
            grid->setItem(row, column, cell);
        }
    // Each column but the last is as wide as its values, so that none is cut while the last,
    // which takes the rest of the width, has room.
    for (int column = 0; column + 1 < grid->columnCount(); ++column)
        grid->resizeColumnToContents(column);
}

QTableWidget* NewGrid(QWidget* parent, const QString& objectName, const QString& accessibleName,
                      const QStringList& headings) {
    auto* grid = new QTableWidget(0, int(headings.size()), parent);
    grid->setObjectName(objectName);
    grid->setAccessibleName(accessibleName);
    grid->setHorizontalHeaderLabels(headings);
    grid->verticalHeader()->hide();
    // selectedRows() reports a row only when its whole width is selected, so VersionGridChange and
    // OpenBtnClick count on clicks selecting entire rows.
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setTabKeyNavigation(false); // Tab goes on to the next control
    grid->setWordWrap(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// Singular only for exactly 1: 0 gives "0 differences", 1 gives "1 difference".
QString Count(qsizetype differences) {
    return differences == 1 ? QStringLiteral("1 difference")
                            : QStringLiteral("%1 differences").arg(differences);
}

} // namespace

// toolConfiguration is kept as a function and called at each comparison and recording, so these
// use the tool's values of that moment and not those from when the dialog was built.
TSiteBookFrm::TSiteBookFrm(const QString& folder, std::function<Configuration()> toolConfiguration,
                           QWidget* parent)
    : QDialog(parent), toolConfiguration_(std::move(toolConfiguration)) {
    setObjectName(QStringLiteral("SiteBookFrm"));
    setWindowTitle(tr("Site Book"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(TahomaFont(font(), 11));

    FolderTxt = NewEdit(this, QStringLiteral("FolderTxt"), tr("Folder"));
    FolderTxt->setReadOnly(true);
    ChooseBtn = NewButton(this, QStringLiteral("ChooseBtn"), tr("Choose..."));
    ControllerLst = new QListWidget(this);
    ControllerLst->setObjectName(QStringLiteral("ControllerLst"));
    ControllerLst->setAccessibleName(tr("Controllers"));
    VersionGrid = NewGrid(this, QStringLiteral("VersionGrid"), tr("Versions"),
                          {tr("Date"), tr("Author"), tr("What Happened")});
    // Ctrl and Shift can select more than the two versions a comparison takes; VersionGridChange
    // treats three or more like none.
    VersionGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DiffLbl = NewLabel(this, tr("Choose a version to see how it differs from the tool's "
                                "values, or two versions to compare them."));
    DiffLbl->setObjectName(QStringLiteral("DiffLbl"));
    DiffLbl->setWordWrap(true);
    DiffGrid = NewGrid(this, QStringLiteral("DiffGrid"), tr("Differences"),
                       {tr("Item"), tr("Version"), tr("Tool")});
    DiffLbl->setBuddy(DiffGrid);
    OpenBtn = NewButton(this, QStringLiteral("OpenBtn"), tr("Open This Version"));
    RecordBtn = NewButton(this, QStringLiteral("RecordBtn"), tr("Record Now"));
    CloseBtn = NewButton(this, QStringLiteral("CloseBtn"), tr("Close"));

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(NewLabel(this, tr("Folder"), FolderTxt));
    folderRow->addWidget(FolderTxt, 1);
    folderRow->addWidget(ChooseBtn);
    auto* controllers = new QVBoxLayout;
    controllers->addWidget(NewLabel(this, tr("Controllers"), ControllerLst));
    controllers->addWidget(ControllerLst);
    auto* versions = new QVBoxLayout;
    versions->addWidget(NewLabel(this, tr("Versions"), VersionGrid));
    versions->addWidget(VersionGrid);
    auto* lists = new QHBoxLayout;
    lists->addLayout(controllers, 1);
    lists->addLayout(versions, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OpenBtn);
    buttons->addWidget(RecordBtn);
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addLayout(lists, 1);
    layout->addWidget(DiffLbl);
    layout->addWidget(DiffGrid, 1);
    layout->addLayout(buttons);
    resize(AtFont(this, QSize(720, 560)));

    // Connects a signal to a handler without parameters, dropping the signal's own arguments, and
    // runs it in RunGuarded, so that an error escaping the handler ends in an error box instead of
    // passing into Qt's event handling.
    auto on = [this](auto* sender, auto signal, void (TSiteBookFrm::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
    };
    on(ChooseBtn, &QPushButton::clicked, &TSiteBookFrm::ChooseBtnClick);
    on(OpenBtn, &QPushButton::clicked, &TSiteBookFrm::OpenBtnClick);
    on(RecordBtn, &QPushButton::clicked, &TSiteBookFrm::RecordBtnClick);
    on(ControllerLst, &QListWidget::currentRowChanged, &TSiteBookFrm::ControllerLstChange);
    on(VersionGrid, &QTableWidget::itemSelectionChanged, &TSiteBookFrm::VersionGridChange);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Without a folder there is no book yet: the lists are still run through once, which leaves
    // them empty and disables Open and Record.
    if (!folder.isEmpty())
        OpenBook(folder);
    else
        ShowControllers({});
}

QString TSiteBookFrm::folder() const {
    return book_ ? book_->folder() : QString();
}

// Opens into a local first and replaces book_ only on success, so a folder that cannot be opened
// leaves the book shown before in place.
void TSiteBookFrm::OpenBook(const QString& folder) {
    Result<SiteBook> opened = SiteBook::Open(folder);
    if (!opened) {
        ShowError(this, opened.message());
        return;
    }
    book_ = std::move(*opened);
    FolderTxt->setText(book_->folder());
    ShowControllers({});
}

// Rebuilds the controller list and makes the controller named select current, or the first one
// when no item has exactly that name. In an empty list nothing becomes current and CurrentName
// returns an empty string.
void TSiteBookFrm::ShowControllers(const QString& select) {
    ControllerLst->clear();
    if (book_)
        ControllerLst->addItems(book_->Names());
    const auto found = ControllerLst->findItems(select, Qt::MatchExactly);
    ControllerLst->setCurrentRow(found.isEmpty() ? 0 : ControllerLst->row(found.constFirst()));
    RecordBtn->setEnabled(book_.has_value());
    // Called directly because setCurrentRow signals only a change of row: with an empty list it
    // may stay silent, and the version grid would keep old rows.
    ControllerLstChange();
}

QString TSiteBookFrm::CurrentName() const {
    const QListWidgetItem* item = ControllerLst->currentItem();
    return item ? item->text() : QString();
}

// An empty answer from AskFolder keeps the current book.
void TSiteBookFrm::ChooseBtnClick() {
    const QString folder = AskFolder(this, tr("Site Book"), this->folder());
    if (!folder.isEmpty())
        OpenBook(folder);
}

// Loads the current controller's history into versions_ and the grid, one row per version in the
// same order. With no book, no current controller or a history that cannot be read, both end up
// empty.
void TSiteBookFrm::ControllerLstChange() {
    versions_.clear();
    const QString name = CurrentName();
    if (book_ && !name.isEmpty()) {
        const Result<QList<BookVersion>> history = book_->History(name);
        if (history)
            versions_ = *history;
        else
            ShowError(this, history.message());
    }
    QList<QStringList> rows;
    for (const BookVersion& version : versions_)
        rows.append({QLocale().toString(version.when.toLocalTime(), QLocale::ShortFormat),
                     version.author, version.summary});
    FillGrid(VersionGrid, rows);
    // FillGrid triggers this by signal only if a selection was there to clear; the direct call
    // brings the buttons and the difference grid up to date in the other cases too.
    VersionGridChange();
}

// Shows the differences for the selected rows: one version against the tool, two against each
// other, another number just the hint. Open is enabled for exactly one row.
void TSiteBookFrm::VersionGridChange() {
    QList<int> chosen;
    for (const QModelIndex& index : VersionGrid->selectionModel()->selectedRows())
        chosen.append(index.row());
    // selectedRows() need not come in row order. Clicking row 4 and then row 1 must still give 1,
    // 4, so that the last entry is the older version and the first the newer.
    std::sort(chosen.begin(), chosen.end());
    OpenBtn->setEnabled(chosen.size() == 1);
    const QString name = CurrentName();
    if (chosen.isEmpty() || chosen.size() > 2 || !book_) {
        ShowDifferences({}, tr("Version"), tr("Tool"),
                        tr("Choose a version to see how it differs from the tool's values, or "
                           "two versions to compare them."));
        return;
    }
    // The versions are listed newest first: the lower row is the older one.
    const BookVersion& first = versions_[chosen.constLast()];
    const Result<Configuration> older = book_->Version(name, first.id);
    if (!older) {
        ShowError(this, older.message());
        return;
    }
    // With one row, constLast() above is that row, and the tool's current values take the second
    // column.
    if (chosen.size() == 1) {
        const QList<Difference> differences = CompareConfigurations(*older, toolConfiguration_());
        ShowDifferences(
            differences, first.shortId, tr("Tool"),
            differences.isEmpty()
                ? tr("Version %1 holds the same configuration as the tool.").arg(first.shortId)
                : tr("%1 between version %2 and the tool.")
                      .arg(Count(differences.size()), first.shortId));
        return;
    }
    // For rows 1 and 4, first is versions_[4] and second is versions_[1], so the differences read
    // from old to new.
    const BookVersion& second = versions_[chosen.constFirst()];
    const Result<Configuration> newer = book_->Version(name, second.id);
    if (!newer) {
        ShowError(this, newer.message());
        return;
    }
    const QList<Difference> differences = CompareConfigurations(*older, *newer);
    ShowDifferences(differences, first.shortId, second.shortId,
                    tr("%1 from version %2 to version %3.")
                        .arg(Count(differences.size()), first.shortId, second.shortId));
}

// Puts the names of the two compared sides into the column headings, so that a row reads as item,
// value in the first, value in the second.
void TSiteBookFrm::ShowDifferences(const QList<Difference>& differences, const QString& firstName,
                                   const QString& secondName, const QString& summary) {
    DiffGrid->setHorizontalHeaderLabels({tr("Item"), firstName, secondName});
    QList<QStringList> rows;
    for (const Difference& d : differences)
        rows.append({d.item, d.first, d.second});
    FillGrid(DiffGrid, rows);
    DiffLbl->setText(summary);
}

// Reads the file as it was at the selected version and passes on its bytes unparsed, with a label
// made of path, "@" and short id. The signal goes out before accept(), so a directly connected
// receiver runs while the dialog is still open.
void TSiteBookFrm::OpenBtnClick() {
    const auto rows = VersionGrid->selectionModel()->selectedRows();
    if (!book_ || rows.size() != 1)
        return;
    const BookVersion& version = versions_[rows.constFirst().row()];
    const QString file = book_->FilePath(CurrentName());
    const Result<QByteArray> bytes = FileBytesAt(file, version.id);
    if (!bytes) {
        ShowError(this, bytes.message());
        return;
    }
    emit versionOpened(*bytes, file + u'@' + version.shortId);
    accept();
}

// Records the tool's configuration under a name that the user may change from the current
// controller's, so this can also start a new controller. An empty name means the question was
// cancelled.
void TSiteBookFrm::RecordBtnClick() {
    if (!book_)
        return;
    const QString name =
        AskBookName(this, tr("Record the tool's configuration as a version of:"), CurrentName());
    if (name.isEmpty())
        return;
    const QString status = RecordInBook(this, book_->folder(), name, toolConfiguration_(),
                                        tr("Recorded from the tool's values"));
    ShowControllers(name);
    // Must follow ShowControllers, which ends in VersionGridChange and writes its hint into the
    // same label; the other way round the status would be lost.
    DiffLbl->setText(status);
}

// Asks until the name passes BookNameProblem or the user cancels, which returns an empty string.
// The same dialog is run again after an error, so the rejected text is still there to correct.
// Blanks around the name are removed before the check.
QString AskBookName(QWidget* parent, const QString& question, const QString& suggested) {
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("BookNameDlg"));
    dialog.setWindowTitle(QObject::tr("Site Book"));
    dialog.setLabelText(question);
    dialog.setTextValue(suggested);
    dialog.setOkButtonText(QObject::tr("Record"));
    while (dialog.exec() == QDialog::Accepted) {
        const QString name = dialog.textValue().trimmed();
        const QString problem = BookNameProblem(name);
        if (problem.isEmpty())
            return name;
        ShowError(parent, problem);
    }
    return {};
}

// Opens the book by its folder itself, so a caller needs no open dialog, and returns a status text
// in every case; a failure is also shown in the error box.
QString RecordInBook(QWidget* parent, const QString& folder, const QString& name,
                     const Configuration& configuration, const QString& whatHappened) {
    Result<SiteBook> book = SiteBook::Open(folder);
    // A failure to open is carried over into recorded, so one check below handles both steps.
    Result<Recorded> recorded =
        book ? book->Record(name, configuration, whatHappened) : Result<Recorded>(book.failure());
    if (!recorded) {
        ShowError(parent, recorded.message());
        return QObject::tr("Not recorded in the site book");
    }
    // The first seven characters stand for the version, as 3f2a91c for 3f2a91c07d; a shorter id
    // stays whole.
    const QString shortId = recorded->id.left(7);
    if (!recorded->recorded)
        return QObject::tr("%1 unchanged since version %2").arg(name, shortId);
    if (recorded->first)
        return QObject::tr("%1: first version %2 recorded").arg(name, shortId);
    // One arg() call fills the three places in a single pass, so a "%2" inside a controller's name
    // is not taken for a placeholder.
    return QObject::tr("%1: version %2 recorded, %3 from the last")
        .arg(name, shortId, Count(recorded->differences.size()));
}

} // namespace qn520
