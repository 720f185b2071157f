// The site book through libgit2 alone, on every system (under Wine too): versions are made only
// for a change, listed newest first and read back, a recording waits for the book's lock, and
// the book's own write replaces a link at a file's name instead of writing through it.
#include "book/BookSystem.h"
#include "book/SiteBook.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <system_error>

using namespace qn520;

namespace {

Configuration Site(int faultHours) {
    Configuration site = Configuration::Blank();
    site.settings.faultHours = faultHours;
    site.devices[5].deviceId = 55;
    return site;
}

} // namespace

class TestBookVersions : public QObject {
    Q_OBJECT
private slots:
    // Each recording in turn: whether it made a version, and how many the controller has then.
    void versions() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = QDir::toNativeSeparators(dir.filePath("north book"));
        struct Step {
            int faultHours;
            bool recorded;
            bool first;
            qsizetype versions;
        };
        const Step steps[] = {{4, true, true, 1}, {4, false, false, 1}, {6, true, false, 2}};
        for (const Step& step : steps) {
            Result<SiteBook> book = SiteBook::Open(folder);
            QVERIFY2(book, qPrintable(book.message()));
            const Result<Recorded> recorded =
                book->Record("North", Site(step.faultHours), "Loaded from station 1 on COM1");
            QVERIFY2(recorded, qPrintable(recorded.message()));
            QCOMPARE(recorded->recorded, step.recorded);
            QCOMPARE(recorded->first, step.first);
            const Result<QList<BookVersion>> history = book->History("North");
            QVERIFY2(history, qPrintable(history.message()));
            QCOMPARE(history->size(), step.versions);
            QCOMPARE(history->constFirst().id, recorded->id);
        }
        Result<SiteBook> book = SiteBook::Open(folder);
        QVERIFY(book);
        QCOMPARE(book->Names(), QStringList{"North"});
        QVERIFY(QFileInfo::exists(book->FilePath("North")));
        const Result<QList<BookVersion>> history = book->History("North");
        QVERIFY(history);
        QCOMPARE(history->at(1).summary, QStringLiteral("Loaded from station 1 on COM1"));
        for (const auto& [revision, faultHours] : {std::pair{"HEAD", 6}, std::pair{"HEAD~1", 4}}) {
            const Result<Configuration> version = book->Version("North", revision);
            QVERIFY2(version, qPrintable(version.message()));
            QCOMPARE(version->settings.faultHours, faultHours);
            QCOMPARE(version->devices[5].deviceId, 55);
        }
    }

    // A recording waits for another program's, and gives up with a message when it lasts.
    void waitsForTheLock() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Result<SiteBook> book = SiteBook::Open(dir.path());
        QVERIFY2(book, qPrintable(book.message()));
        QVERIFY(book->Record("North", Site(4), "first"));
        FileLock other;
        QVERIFY(other.Open(QFile::encodeName(dir.filePath(".git/qn520-book.lock"))));
        const Result<bool> taken = other.TryLock();
        QVERIFY(taken && *taken);
        QElapsedTimer clock;
        clock.start();
        const Result<Recorded> busy = book->Record("North", Site(6), "second", 300);
        QVERIFY(!busy);
        QVERIFY2(busy.message().contains("is busy"), qPrintable(busy.message()));
        QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
        const Result<QList<BookVersion>> history = book->History("North");
        QVERIFY(history);
        QCOMPARE(history->size(), 1);
    }

    // The book's own write puts a file of its own at the name: another name of the same file
    // (a hard link) or a symbolic link there keeps what it led to as it was.
    void writeReplacesLinks_data() {
        QTest::addColumn<bool>("hard");
        QTest::newRow("a hard link") << true;
        QTest::newRow("a symbolic link") << false;
    }
    void writeReplacesLinks() {
        QFETCH(bool, hard);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString outside = dir.filePath("outside.ini");
        {
            QFile file(outside);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("outside\r\n");
        }
        const QString name = dir.filePath("north.ini");
        std::error_code error;
        if (hard)
            std::filesystem::create_hard_link(outside.toStdWString(), name.toStdWString(), error);
        else
            std::filesystem::create_symlink(outside.toStdWString(), name.toStdWString(), error);
        if (error)
            QSKIP(qPrintable("the system makes no such link here: " +
                             QString::fromStdString(error.message())));
        const Result<> written = ReplaceBookFile(name, "inside\r\n");
        QVERIFY2(written, qPrintable(written.message()));
        QFile in(name), out(outside);
        QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), QByteArray("inside\r\n"));
        QCOMPARE(out.readAll(), QByteArray("outside\r\n"));
        const PathKind kind = KindOf(name);
        QVERIFY(kind.regular && !kind.symbolicLink);
        QCOMPARE(kind.names, 1);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"north.ini", "outside.ini"}));
    }
};

QTEST_GUILESS_MAIN(TestBookVersions)
#include "test_bookversions.moc"
