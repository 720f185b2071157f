/*
 * Tests how messages and handler errors reach the user, with a hook that records them. init
 * installs a hook that appends each message to shown_, the test calls ShowMessage or RunGuarded
 * and then reads shown_, and cleanup takes the hook out again.
 */
#include "ui/Messages.h"

#include <QTest>

#include <optional>
#include <stdexcept>

using namespace qn520;

namespace {

struct Captured {
    MessageKind kind;
    QString text;
};

} // namespace

class TestMessages : public QObject {
    Q_OBJECT
    QList<Captured> shown_;

private slots:
    void init() {
        // One test object serves all functions and data rows, so a leftover entry would break the
        // checks for a size of 1 or for an empty list.
        shown_.clear();
        SetMessageHook([this](MessageKind kind, const QString& text) {
            shown_.append({kind, text});
        });
    }
    void cleanup() { SetMessageHook({}); }

    void plainMessage() {
        ShowMessage(nullptr, "No Item is Selected");
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].kind, MessageKind::Plain);
        QCOMPARE(shown_[0].text, QStringLiteral("No Item is Selected"));
    }

    // What escapes a handler is shown in the error box with its message, and the caller goes on.
    void guardedHandler_data() {
        QTest::addColumn<int>("thrown");
        QTest::addColumn<QString>("message");
        // The expected text is decoded as UTF-8, so RunGuarded must read the bytes of what() the
        // same way.
        QTest::newRow("message with accents") << 1 << "Datei »Büro« nicht lesbar";
        QTest::newRow("standard exception") << 2 << "Cannot create file";
        QTest::newRow("not an exception object") << 3 << "";
    }
    void guardedHandler() {
        QFETCH(int, thrown);
        QFETCH(QString, message);
        bool ranToThrow = false;
        RunGuarded(nullptr, [&] {
            ranToThrow = true;
            if (thrown == 1)
                throw std::runtime_error("Datei »Büro« nicht lesbar");
            if (thrown == 2)
                throw std::runtime_error("Cannot create file");
            // An int has no what(), so its row expects an Error message with an empty text.
            throw 42;
        });
        QVERIFY(ranToThrow);
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].kind, MessageKind::Error);
        QCOMPARE(shown_[0].text, message);
    }

    void handlerWithoutErrorShowsNothing() {
        int runs = 0;
        RunGuarded(nullptr, [&] { ++runs; });
        QCOMPARE(runs, 1);
        QVERIFY(shown_.isEmpty());
    }
};

QTEST_MAIN(TestMessages)
#include "test_messages.moc"
