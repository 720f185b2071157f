// What qn520-cli writes besides the data of the libraries: the progress line, difference
// lines and messages made one line.
#include "cli/Output.h"
#include "cli/OutputFile.h"
#include "cli/Progress.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qn520;
using namespace qn520::cli;

// QTest keeps the cells of a data table as meta-type values, so the figures need this registration
// to pass through addColumn and QFETCH. The macro belongs at global scope, with the full name of
// the type.
Q_DECLARE_METATYPE(qn520::cli::ProgressFigures)

class TestCliOutput : public QObject {
    Q_OBJECT
private slots:
    // The figures stand in the order label, fraction done, devices so far, total (-1 when
    // unknown), seconds left, status text and seconds so far. The total decides the form of the
    // line: with one there is a bar, without one a count or a status.
    void progressLine_data() {
        QTest::addColumn<ProgressFigures>("figures");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("line");
        QTest::newRow("before the records")
            << ProgressFigures{"COM1", 0, 0, -1, std::nullopt, "Connected to Station 1", {}} << 80
            << "COM1: Connected to Station 1";
        // With neither a record nor a status text to show, the line falls back to a fixed phrase.
        QTest::newRow("before the first status")
            << ProgressFigures{"4 ports", 0, 0, -1, std::nullopt, "", {}} << 80
            << "4 ports: opening the port";
        // The bar has 24 cells, so 0.5 fills 12 of them, and 65 seconds read as 1:05. The status
        // "x" and the 40 seconds so far do not appear once a total is known.
        QTest::newRow("send, half") << ProgressFigures{"COM1", 0.5, 21, 42, 65, "x", 40} << 80
                                    << "COM1 [############............] 21/42 devices, 1:05 left";
        // The fraction 0.25 must leave no trace here: without a total there is no bar, and the
        // time shown is the 12 seconds gone by.
        QTest::newRow("load counts without a total")
            << ProgressFigures{"/dev/ttyUSB0", 0.25, 30, -1, std::nullopt, "", 12} << 80
            << "/dev/ttyUSB0: 30 devices received, 0:12 so far";
        QTest::newRow("load, one device")
            << ProgressFigures{"COM2", 0.003, 1, -1, std::nullopt, "", 61} << 80
            << "COM2: 1 device received, 1:01 so far";
        QTest::newRow("send of one device")
            << ProgressFigures{"COM2", 1.0, 1, 1, 0, "", 3} << 80
            << "COM2 [########################] 1/1 device, 0:00 left";
        QTest::newRow("several ports, done")
            << ProgressFigures{"4 ports", 1.0, 172, 172, 0, "", 90} << 80
            << "4 ports [########################] 172/172 devices, 0:00 left";
        // The line is cut to 19 characters for a width of 20: six for the label and bracket,
        // twelve filled cells and one dot. The last column stays free.
        QTest::newRow("never wraps")
            << ProgressFigures{"COM1", 0.5, 21, 42, 65, "x", 40} << 20 << "COM1 [############.";
    }
    void progressLine() {
        QFETCH(ProgressFigures, figures);
        QFETCH(int, width);
        QFETCH(QString, line);
        QCOMPARE(ProgressLine(figures, width), line);
    }

    // A load does not say how many records follow: the line counts them and the time so far,
    // never a time left estimated from the slot the last record stood in.
    void loadShowsNoEstimate() {
        // The display writes to a stdio stream, so a temporary file can stand in for the terminal
        // and be read back.
        std::FILE* out = std::tmpfile();
        QVERIFY(out);
        ProgressDisplay display({"COM1"}, true, out);
        // The fraction rises with the slot, up to 43/300, which would be enough to work out an
        // estimate. The total of -1 must keep the display from doing so.
        for (int received = 1; received <= 43; ++received) {
            display.progress(0, received / 300.0, received, -1);
            display.Draw();
        }
        // C requires a repositioning between writing a stream and reading it; this also goes back
        // to the first line drawn.
        std::rewind(out);
        QByteArray shown(4096, '\0');
        shown.truncate(qsizetype(std::fread(shown.data(), 1, std::size_t(shown.size()), out)));
        std::fclose(out);
        // The cut-off "0:0" accepts any time below ten seconds, so a slow machine does not fail
        // the check.
        QVERIFY2(shown.contains("COM1: 1 device received, 0:0"), shown.constData());
        QVERIFY2(shown.contains("COM1: 43 devices received, 0:0"), shown.constData());
        QVERIFY2(!shown.contains("left"), shown.constData());
    }

    // What an output may be, decided before a controller is read.
    void outputProblems_data() {
        // $DIR and $DISK stand for paths known only at run time; the test fills them into both
        // path and problem. An empty problem means that the output is accepted.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("problem");
        QTest::newRow("standard output") << "-" << false << "";
        QTest::newRow("a descriptor") << "/dev/fd/2" << false << "";
        QTest::newRow("a named pipe, kept") << "$DIR/pipe" << false << "";
        QTest::newRow("a file, kept")
            << "$DIR/file" << false << "$DIR/file exists; add --force to replace it";
        QTest::newRow("a file, replaced") << "$DIR/file" << true << "";
        QTest::newRow("a new file") << "$DIR/new" << false << "";
        // Force is on in this row and the two after it: it allows replacing a file, but does not
        // turn a folder, socket or disk into an output.
        QTest::newRow("a folder") << "$DIR" << true << "Unable to write to $DIR: it is a folder";
        QTest::newRow("a socket") << "$DIR/socket" << true
                                  << "Unable to write to $DIR/socket: it is a socket; give a file "
                                     "name, or - for standard output";
        QTest::newRow("a disk")
            << "$DISK" << true << "Unable to write to $DISK: it is a disk device; give a file name";
    }
    void outputProblems() {
        QFETCH(QString, path);
        QFETCH(bool, force);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        QCOMPARE(::mkfifo(folder + "/pipe", 0600), 0);
        QFile file(dir.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Binding a Unix socket is what creates its entry in the folder; it needs neither listen
        // nor a peer.
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = folder + "/socket";
        // The strict comparison leaves room for the closing NUL, which the zeroed address
        // supplies. A very long temporary path stops the test here instead of overrunning
        // sun_path.
        QVERIFY(std::size_t(socketPath.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
        QCOMPARE(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        QString disk;
        // QDir::System is needed for device files to be listed at all. The listing holds other
        // kinds too, so stat picks out the first block device.
        for (const QFileInfo& entry : QDir("/dev").entryInfoList(QDir::System)) {
            struct stat st {};
            if (::stat(QFile::encodeName(entry.filePath()).constData(), &st) == 0 &&
                S_ISBLK(st.st_mode)) {
                disk = entry.filePath();
                break;
            }
        }
        // Only the row that names a disk is skipped; the others run on machines without one.
        if (path == "$DISK" && disk.isEmpty())
            QSKIP("this machine shows no block device");
        auto fill = [&](QString text) {
            return text.replace("$DIR", dir.path()).replace("$DISK", disk);
        };
        QCOMPARE(OutputProblem(fill(path), force), fill(problem));
        ::close(socket);
    }

    void differenceLines_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("line");
        QTest::newRow("flag") << "Device 5: Relay 2"
                              << "No"
                              << "Yes"
                              << "Device 5: Relay 2: No -> Yes";
        QTest::newRow("empty value") << "Pager Escalation Capcode Level 1"
                                     << ""
                                     << "0012345"
                                     << "Pager Escalation Capcode Level 1: (empty) -> 0012345";
        // Inside a value a line break becomes a plain space, unlike in OneLine, which ends a
        // sentence there.
        QTest::newRow("line break in a value") << "Zone Lamp 1 Name"
                                               << "Hall\nWest"
                                               << "Hall"
                                               << "Zone Lamp 1 Name: Hall West -> Hall";
    }
    void differenceLines() {
        QFETCH(QString, item);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, line);
        QCOMPARE(DifferenceLine({item, first, second}), line);
    }

    // A line without a closing full stop gets one before the space, as after "directory"; a line
    // that already ends in one, as after "device.", gets no second.
    void messagesAsOneLine() {
        QCOMPARE(
            OneLine("Cannot open serial port: Error 2 No such file or directory\n"
                    "COM3 stands for no serial device.\nSerial devices now: COM1 = /dev/ttyS0"),
            QString("Cannot open serial port: Error 2 No such file or directory. COM3 stands "
                    "for no serial device. Serial devices now: COM1 = /dev/ttyS0"));
        QCOMPARE(OneLine("Unable to write to /a/b.ini\nThe folder may not be written: Permission "
                         "denied"),
                 QString("Unable to write to /a/b.ini. The folder may not be written: Permission "
                         "denied"));
    }
};

QTEST_GUILESS_MAIN(TestCliOutput)
#include "test_cli_output.moc"
