// Which reparse points the site book takes for links. Wine makes no cloud file, so the
// decision is tested on the attributes and tags Windows gives.
#include "book/WindowsReparsePoint.h"

#include <QTest>

using namespace qn520;

Q_DECLARE_METATYPE(DWORD)

namespace {

// Tags that the SDK headers of the toolchain may lack, as Windows defines them.
constexpr DWORD kCloud = 0x9000001A;       // IO_REPARSE_TAG_CLOUD: a OneDrive file on demand
constexpr DWORD kCloud3 = 0x9000301A;      // IO_REPARSE_TAG_CLOUD_3, one of its variants
constexpr DWORD kOneDrive = 0x80000021;    // IO_REPARSE_TAG_ONEDRIVE
constexpr DWORD kDedup = 0x80000013;       // IO_REPARSE_TAG_DEDUP
constexpr DWORD kAppExecLink = 0x8000001B; // IO_REPARSE_TAG_APPEXECLINK

constexpr DWORD kFile = FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
// What OneDrive sets on a file that is only in the cloud.
constexpr DWORD kOnDemand = 0x00400000 /* FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS */ |
                            FILE_ATTRIBUTE_OFFLINE | 0x00100000 /* FILE_ATTRIBUTE_UNPINNED */;

} // namespace

class TestWinReparsePoint : public QObject {
    Q_OBJECT
private slots:
    void links_data() {
        QTest::addColumn<DWORD>("attributes");
        QTest::addColumn<DWORD>("tag");
        QTest::addColumn<bool>("link");
        QTest::newRow("plain file") << kFile << DWORD(0) << false;
        QTest::newRow("symbolic link")
            << (kFile | kReparse) << DWORD(IO_REPARSE_TAG_SYMLINK) << true;
        QTest::newRow("junction") << (FILE_ATTRIBUTE_DIRECTORY | kReparse)
                                  << DWORD(IO_REPARSE_TAG_MOUNT_POINT) << true;
        QTest::newRow("OneDrive file on demand")
            << (kFile | kReparse | kOnDemand) << kCloud << false;
        QTest::newRow("OneDrive file kept on the disk") << (kFile | kReparse) << kCloud3 << false;
        QTest::newRow("OneDrive tag") << (kFile | kReparse) << kOneDrive << false;
        QTest::newRow("deduplicated file") << (kFile | kReparse) << kDedup << false;
        QTest::newRow("app execution alias") << (kFile | kReparse) << kAppExecLink << false;
        // A tag without the attribute is stale data, not a reparse point.
        QTest::newRow("tag without the attribute")
            << kFile << DWORD(IO_REPARSE_TAG_SYMLINK) << false;
    }
    void links() {
        QFETCH(DWORD, attributes);
        QFETCH(DWORD, tag);
        QFETCH(bool, link);
        QCOMPARE(IsLinkReparsePoint(attributes, tag), link);
    }
};

QTEST_GUILESS_MAIN(TestWinReparsePoint)
#include "test_winreparsepoint.moc"
