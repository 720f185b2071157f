// The "Site Book" dialog on a book made by the library: its lists, the compare of one version
// with the tool and of two versions, opening a version and recording the tool's values; a
// version two versions merged line by line made is refused.
#include "FindControl.h"
#include "ModalDriver.h"
#include "ui/FileDialogs.h"
#include "ui/SiteBookDialog.h"

#include "config/ConfigFile.h"
#include "config/IniFile.h"

#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace qn520;

namespace {

// Starts from a blank configuration and sets just the fault window and device 5. The device ID is
// 77 in every site, so two sites differ in at most two lines: Site(4, "Room 5 bath") against
// Site(7, "Room 5 shower") gives the fault window and the text of device 5.
Configuration Site(int faultHours, const QByteArray& text) {
    Configuration site = Configuration::Blank();
    site.settings.faultHours = faultHours;
    site.devices[5].deviceId = 77;
    StoreField(site.devices[5].text, text);
    return site;
}

// Every cell of the row needs an item: QTableWidget returns null for a cell that was never filled,
// and the text is read without a check.
QStringList Row(const QTableWidget* grid, int row) {
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c)
        cells << grid->item(row, c)->text();
    return cells;
}

// Every column needs a header item of its own, since a column with a default number as its header
// has none and gives null.
QStringList Headers(const QTableWidget* grid) {
    QStringList headers;
    for (int c = 0; c < grid->columnCount(); ++c)
        headers << grid->horizontalHeaderItem(c)->text();
    return headers;
}

// Goes through the selection model, so that rows add up without a mouse or a held key. An empty
// list leaves nothing selected. With {0, 1} the dialog hears of row 0 alone first and then of
// both, so it has to settle on the last selection.
void Choose(QTableWidget* grid, const QList<int>& rows) {
    grid->clearSelection();
    for (int row : rows)
        grid->selectionModel()->select(grid->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

// The slots share the book in folder_ and run in the order they are declared. recordNow adds a
// third controller to it, so the slots that count two controllers have to stay above it. Slots
// that need an odd repository make their own folder under dir_, which removes all of them at the
// end.
class TestSiteBookDialog : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Empty until initTestCase sets it. The dialogs get it as it is, while paths they show are
    // compared in their absolute form.
    QString folder_;
    Configuration tool_ = Site(7, "Room 5 shower");
    QList<BookVersion> north_;

private slots:
    // Runs once, ahead of the slots and of their data functions, which already use north_ for the
    // short IDs in the headers. The history comes newest first: north_[0] is "Second load" and
    // north_[1] is "First load". A failure here keeps the other slots from running.
    void initTestCase() {
        folder_ = dir_.filePath("book");
        Result<SiteBook> book = SiteBook::Open(folder_);
        QVERIFY2(book, qPrintable(book.message()));
        // The two loads of north differ in the device text alone, and both differ from the tool in
        // the fault window, 4 against 7. The rows in differences_data rest on these values.
        QVERIFY(book->Record("north", Site(4, "Room 5 bath"), "First load"));
        QVERIFY(book->Record("north", Site(4, "Room 5 shower"), "Second load"));
        QVERIFY(book->Record("south", Site(2, "Hall"), "South load"));
        const auto history = book->History("north");
        QVERIFY(history);
        north_ = *history;
        QCOMPARE(north_.size(), 2);
    }

    void listsAndControls() {
        TSiteBookFrm dialog(folder_, [this] { return tool_; });
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Site Book"));
        QCOMPARE(FindControl<QLineEdit>(&dialog, "FolderTxt")->text(),
                 QFileInfo(folder_).absoluteFilePath());
        auto* controllers = FindControl<QListWidget>(&dialog, "ControllerLst");
        QCOMPARE(controllers->count(), 2);
        QCOMPARE(controllers->item(0)->text(), QStringLiteral("north"));
        QCOMPARE(controllers->item(1)->text(), QStringLiteral("south"));
        // The first controller is current from the start, so the version grid is filled with no
        // action by the user.
        QCOMPARE(controllers->currentRow(), 0);
        auto* versions = FindControl<QTableWidget>(&dialog, "VersionGrid");
        QCOMPARE(Headers(versions), (QStringList{"Date", "Author", "What Happened"}));
        QCOMPARE(versions->rowCount(), 2);
        // Row 0 is the newest version, in the same order as north_, so a grid row number serves as
        // an index into north_.
        QCOMPARE(versions->item(0, 2)->text(), QStringLiteral("Second load"));
        QCOMPARE(versions->item(1, 2)->text(), QStringLiteral("First load"));
        QCOMPARE(versions->item(0, 1)->text(), north_[0].author);
        // The grid is checked right after the change with no event loop in between, so the dialog
        // has to refill it within the change of row itself.
        controllers->setCurrentRow(1);
        QCOMPARE(versions->rowCount(), 1);
        QCOMPARE(versions->item(0, 2)->text(), QStringLiteral("South load"));
        for (const auto& [name, caption] :
             {std::pair{"ChooseBtn", "Choose..."}, std::pair{"OpenBtn", "Open This Version"},
              std::pair{"RecordBtn", "Record Now"}, std::pair{"CloseBtn", "Close"}}) {
            auto* button = FindControl<QPushButton>(&dialog, name);
            QCOMPARE(button->text(), QString(caption));
            QCOMPARE(button->accessibleName(), QString(caption));
        }
    }

    // "Choose..." opens in the book's folder, or with none open where the file dialogs open
    // (on Windows the user's Documents, not the program's folder); the folder chosen is opened.
    void chooseOpensWhereTheFileDialogsOpen_data() {
        QTest::addColumn<bool>("bookOpen");
        QTest::newRow("no book open") << false;
        QTest::newRow("a book open") << true;
    }
    // Starts the dialog with the shared book or with an empty folder name, and checks both what
    // the folder dialog is asked for and what becomes of its answer.
    void chooseOpensWhereTheFileDialogsOpen() {
        QFETCH(bool, bookOpen);
        TSiteBookFrm dialog(bookOpen ? folder_ : QString(), [this] { return tool_; });
        QList<FileDialogRequest> asked;
        // Takes the place of the folder dialog: it notes each request and answers with the shared
        // book's folder, as if the user had picked it.
        SetFileDialogHook([&](const FileDialogRequest& request) {
            asked.append(request);
            return folder_;
        });
        FindControl<QPushButton>(&dialog, "ChooseBtn")->click();
        // Taken out before the checks, because a failed QCOMPARE leaves the slot at once, and the
        // hook refers to the local list asked.
        SetFileDialogHook({});
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].mode, FileDialogRequest::Mode::Folder);
        QCOMPARE(asked[0].title, QStringLiteral("Site Book"));
        QCOMPARE(asked[0].directory,
                 bookOpen ? QFileInfo(folder_).absoluteFilePath() : StartFolder());
        QCOMPARE(FindControl<QLineEdit>(&dialog, "FolderTxt")->text(),
                 QFileInfo(folder_).absoluteFilePath());
        // With no book open at first, the two controllers can come only from the folder chosen.
        QCOMPARE(FindControl<QListWidget>(&dialog, "ControllerLst")->count(), 2);
    }

    // One version against the tool's values, two versions against each other, older first.
    void differences_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QList<QStringList>>("differences");
        // Row 0 holds fault window 4 and the text "Room 5 shower". The tool holds 7 and the same
        // text, so one line is left.
        QTest::newRow("newest against the tool")
            << QList<int>{0} << QStringList{"Item", north_[0].shortId, "Tool"}
            << QList<QStringList>{{"Fault Window in Hours", "4", "7"}};
        QTest::newRow("oldest against the tool")
            << QList<int>{1} << QStringList{"Item", north_[1].shortId, "Tool"}
            << QList<QStringList>{{"Fault Window in Hours", "4", "7"},
                                  {"Device 5: Text for Device", "Room 5 bath", "Room 5 shower"}};
        // Both versions have fault window 4, so that item does not appear. The rows are given
        // newest first, yet the older version heads the left column of values.
        QTest::newRow("two versions")
            << QList<int>{0, 1} << QStringList{"Item", north_[1].shortId, north_[0].shortId}
            << QList<QStringList>{{"Device 5: Text for Device", "Room 5 bath", "Room 5 shower"}};
        // With nothing chosen, the middle header is the plain word "Version" in place of a short
        // ID.
        QTest::newRow("none") << QList<int>{} << QStringList{"Item", "Version", "Tool"}
                              << QList<QStringList>{};
    }
    // Each row selects versions in a new dialog, so the result does not depend on an earlier
    // selection.
    void differences() {
        QFETCH(QList<int>, rows);
        QFETCH(QStringList, headers);
        QFETCH(QList<QStringList>, differences);
        TSiteBookFrm dialog(folder_, [this] { return tool_; });
        auto* versions = FindControl<QTableWidget>(&dialog, "VersionGrid");
        Choose(versions, rows);
        auto* grid = FindControl<QTableWidget>(&dialog, "DiffGrid");
        QCOMPARE(Headers(grid), headers);
        QCOMPARE(grid->rowCount(), int(differences.size()));
        for (int r = 0; r < differences.size(); ++r)
            QCOMPARE(Row(grid, r), differences[r]);
        // Opening needs exactly one version: the button is off with none chosen and with two.
        QCOMPARE(FindControl<QPushButton>(&dialog, "OpenBtn")->isEnabled(), rows.size() == 1);
    }

    // "Open This Version" hands over the version's file as stored, and closes the dialog.
    void openThisVersion() {
        TSiteBookFrm dialog(folder_, [this] { return tool_; });
        QSignalSpy opened(&dialog, &TSiteBookFrm::versionOpened);
        // Row 1 is the older version. Its text differs from that of the newest, so handing over
        // the newest file by mistake would fail the comparison of bytes.
        Choose(FindControl<QTableWidget>(&dialog, "VersionGrid"), {1});
        FindControl<QPushButton>(&dialog, "OpenBtn")->click();
        QCOMPARE(opened.size(), 1);
        const QString file = QFileInfo(folder_).absoluteFilePath() + "/north.ini";
        // The expected bytes are read from the book's history by the full ID, apart from the
        // dialog, and compared unparsed.
        const Result<QByteArray> stored = FileBytesAt(file, north_[1].id);
        QVERIFY(stored);
        QCOMPARE(opened[0][0].toByteArray(), *stored);
        // The second argument tells where the bytes come from, in the form path@short ID.
        QCOMPARE(opened[0][1].toString(), file + "@" + north_[1].shortId);
        // A dialog's result starts as Rejected, so Accepted shows that the button itself closed
        // it, though the dialog was never shown.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // The columns before the last are as wide as their values while the dialog has room: a
    // long author and long compared values are not cut while the last column is wide.
    void columnsShowTheirValues() {

        const QString folder = dir_.filePath("wide");
        {
            // Opening a new folder sets up the git repository whose config file is extended below.
            // The scope ends this book first, and the one that records is opened after the author
            // is in place.
            Result<SiteBook> book = SiteBook::Open(folder);
            QVERIFY(book);
        }
        QFile config(folder + "/.git/config");
        // Appending keeps the settings already in the file. The name goes into this repository's
        // own config, which git puts before the user's global one.
        QVERIFY(config.open(QIODevice::Append));
        config.write("[user]\n\tname = Wilhelmina Wolfgang-Weatherby\n\temail = w@example.org\n");
        config.close();
        Result<SiteBook> book = SiteBook::Open(folder);
        QVERIFY(book);
        QVERIFY(book->Record("west", Site(4, "WWWWWWWWWWWWWWWWWWWWWWWWW"), "Load"));
        // The fault window is 4 on both sides, so the one difference is the device text, with 25
        // wide letters in each column of values.
        const Configuration tool = Site(4, "MMMMMMMMMMMMMMMMMMMMMMMMM");
        TSiteBookFrm dialog(folder, [&tool] { return tool; });
        dialog.show();
        // Column widths mean something only once the window is shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* versions = FindControl<QTableWidget>(&dialog, "VersionGrid");
        auto* differences = FindControl<QTableWidget>(&dialog, "DiffGrid");
        Choose(versions, {0});
        QCOMPARE(Row(versions, 0)[1], QStringLiteral("Wilhelmina Wolfgang-Weatherby"));
        QCOMPARE(differences->rowCount(), 1);
        // Wide enough for each value's text and a margin.
        const auto fits = [](QTableWidget* grid, int column) {
            // The width wanted is the greater of the header's own hint and the widest cell text
            // plus 4 pixels.
            int wanted = grid->horizontalHeader()->sectionSizeHint(column);
            for (int row = 0; row < grid->rowCount(); ++row)
                wanted = std::max(
                    wanted,
                    grid->fontMetrics().horizontalAdvance(grid->item(row, column)->text()) + 4);
            return grid->columnWidth(column) >= wanted;
        };
        QVERIFY(fits(versions, 0));
        QVERIFY(fits(versions, 1));
        QVERIFY(fits(differences, 0));
        QVERIFY(fits(differences, 1));
        // The compared values are checked up to the last column, while in the version grid the
        // last one is left out.
        QVERIFY(fits(differences, 2));
    }

    // "Record Now" records the tool's values under a new name, which is then listed.
    void recordNow() {
        TSiteBookFrm dialog(folder_, [this] { return tool_; });
        // The driver has to be there before the click, which returns only after the name dialog is
        // closed. A failed QVERIFY in the lambda leaves just the lambda, so the slot goes on after
        // it.
        ModalDriver driver([](QDialog* asked) {
            auto* input = qobject_cast<QInputDialog*>(asked);
            QVERIFY(input);
            input->setTextValue("east");
            input->accept();
        });
        FindControl<QPushButton>(&dialog, "RecordBtn")->click();
        QVERIFY(driver.ran());
        auto* controllers = FindControl<QListWidget>(&dialog, "ControllerLst");
        // The new name becomes the current one, so the version grid below already shows its single
        // version.
        QCOMPARE(controllers->currentItem()->text(), QStringLiteral("east"));
        auto* versions = FindControl<QTableWidget>(&dialog, "VersionGrid");
        QCOMPARE(versions->rowCount(), 1);
        QCOMPARE(versions->item(0, 2)->text(), QStringLiteral("Recorded from the tool's values"));
        // Only the start of the label is compared, as what follows depends on the version
        // recorded.
        QVERIFY2(FindControl<QLabel>(&dialog, "DiffLbl")->text().startsWith("east: first version "),
                 qPrintable(FindControl<QLabel>(&dialog, "DiffLbl")->text()));
        // Opened anew from the folder, so that the check reads what was stored and not what the
        // dialog holds. "HEAD" is git's name for the latest commit.
        Result<SiteBook> book = SiteBook::Open(folder_);
        QVERIFY(book);
        const Result<Configuration> recorded = book->Version("east", "HEAD");
        QVERIFY(recorded);
        QCOMPARE(CompareConfigurations(*recorded, tool_), QList<Difference>());
    }

    // A controller's file named NAME.INI (as a file system that ignores case may leave it) is
    // listed with its versions, and "Record Now" records into it, with no second file beside it.
    void upperCaseExtension() {
        const QString folder = dir_.filePath("upper");
        // Opened just to set up the repository. The file is then saved and committed around the
        // book, since the book's own Record is not what gives it the upper-case extension.
        QVERIFY(SiteBook::Open(folder));
        const Configuration site = Site(3, "Gate");
        QVERIFY(SaveNewConfiguration(folder + "/west.INI", site.settings, site.zones, site.devices,
                                     TimeNotation::FromSystem()));
        // The -c options give git an author for this one command, so the test does not need one
        // set up on the machine. git must be found on the path; an exit code other than 0 fails
        // the slot.
        for (const QStringList& arguments :
             {QStringList{"add", "west.INI"},
              QStringList{"-c", "user.name=Ann Tech", "-c", "user.email=ann@example.org", "commit",
                          "-qm", "From the Windows tool"}})
            QCOMPARE(QProcess::execute("git", QStringList{"-C", folder} + arguments), 0);

        TSiteBookFrm dialog(folder, [this] { return tool_; });
        auto* controllers = FindControl<QListWidget>(&dialog, "ControllerLst");
        QCOMPARE(controllers->count(), 1);
        // The controller's name is the file name without its extension, whatever the case of that
        // extension.
        QCOMPARE(controllers->item(0)->text(), QStringLiteral("west"));
        auto* versions = FindControl<QTableWidget>(&dialog, "VersionGrid");
        QCOMPARE(versions->rowCount(), 1);
        // Accepts the name the dialog proposes. The list stays at one controller and its versions
        // grow to two, so that name has to be the current controller, "west".
        ModalDriver driver([](QDialog* asked) { qobject_cast<QInputDialog*>(asked)->accept(); });
        FindControl<QPushButton>(&dialog, "RecordBtn")->click();
        QVERIFY(driver.ran());
        QCOMPARE(versions->rowCount(), 2);
        QCOMPARE(controllers->count(), 1);
        QVERIFY(!QFile::exists(folder + "/west.ini"));
        // Read from the file in the folder, not from the history: recording has to update west.INI
        // itself.
        const Result<Configuration> held = ReadConfigurationVersion(folder + "/west.INI");
        QVERIFY2(held, qPrintable(held.message()));
        QCOMPARE(CompareConfigurations(*held, tool_), QList<Difference>());
    }

    // A version that a merge line by line made (a key twice in one section, from both versions)
    // is refused when chosen and by "Open This Version", naming the file, the section and the
    // key; nothing is opened.
    void mergedVersionRefused() {
        const QString folder = dir_.filePath("merged");
        {
            Result<SiteBook> book = SiteBook::Open(folder);
            QVERIFY(book);
            // One version made the normal way gives a well-formed file, which is then spoiled by
            // hand.
            QVERIFY(book->Record("north", Site(4, "Room 5 bath"), "First load"));
        }
        QFile file(folder + "/north.ini");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // Makes sure that the line is there with its CR LF. A replace that finds nothing changes
        // nothing, and there would be no merged version to commit.
        QVERIFY(bytes.contains("Text=Room 5 bath\r\n"));
        bytes.replace("Text=Room 5 bath\r\n", "Text=Room 5 bath\r\nText=Room 5 sauna\r\n");
        // Opening for writing alone empties the file first, so the longer text replaces the old
        // one whole.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Committed with git directly, so the file enters the history without passing through
        // Record. The -a option takes in the change to the tracked file.
        QCOMPARE(
            QProcess::execute("git", {"-C", folder, "-c", "user.name=Ann Tech", "-c",
                                      "user.email=ann@example.org", "commit", "-qam", "Merged"}),
            0);

        TSiteBookFrm dialog(folder, [this] { return tool_; });
        QSignalSpy opened(&dialog, &TSiteBookFrm::versionOpened);
        QStringList shown;
        // Notes the text of a message box and leaves other dialogs out of the list. It is used by
        // both drivers, so shown ends up with the messages in order.
        auto read = [&shown](QDialog* asked) {
            if (auto* box = qobject_cast<QMessageBox*>(asked))
                shown << box->text();
        };
        {
            // Each action has its own driver in its own scope, so ran() tells that this very
            // action brought up a dialog.
            ModalDriver driver(read);
            Choose(FindControl<QTableWidget>(&dialog, "VersionGrid"), {0});
            QVERIFY(driver.ran());
        }
        {
            ModalDriver driver(read);
            // A click on a disabled button does nothing, so this also shows that the button stays
            // enabled after the first refusal.
            FindControl<QPushButton>(&dialog, "OpenBtn")->click();
            QVERIFY(driver.ran());
        }
        QCOMPARE(opened.size(), 0);
        // One message for the selection and one for the button, neither of them doubled.
        QCOMPARE(shown.size(), 2);
        for (const QString& text : shown)
            QVERIFY2(text.contains("north.ini@") &&
                         text.contains("holds the key \"Text\" twice in its section [Device 5]"),
                     qPrintable(text));
    }
};

QTEST_MAIN(TestSiteBookDialog)
#include "test_sitebookdialog.moc"
