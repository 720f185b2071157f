// qn520-cli sync, the real program: through a bare repository in a folder (path and file://),
// and through OpenSSH's sshd that the test starts on 127.0.0.1 with a host key, a user key and
// authorized_keys of its own: an unknown host refused with its fingerprint and accepted with
// --accept-host, a changed host key refused with both fingerprints, a key the server does not
// know; backup --sync against the simulator. The real git program checks the repositories.
#include "CliHarness.h"
#include "GitProgram.h"
#include "SimHarness.h"

#include "book/SiteBook.h"
#include "config/ConfigFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qn520;
using namespace qn520::clitest;
using qn520::gittest::Git;
using qn520::gittest::GitOk;
using qn520::gittest::Program;
using qn520::gittest::Run;
using qn520::gittest::Sound;
using qn520::simtest::SimProcess;

namespace {

Configuration Site(int faultHours) {
    Configuration site = Configuration::Blank();
    site.settings.faultHours = faultHours;
    site.devices[5].deviceId = 55;
    return site;
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A port of 127.0.0.1 that no one listens on now.
int FreePort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socket);
    return port;
}

// A server the test starts, until it says it listens.
class Server {
public:
    Server(const QString& program, const QStringList& arguments, const QString& ready) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, arguments);
        for (int waited = 0; waited < 5000; waited += 50) {
            log_ += QString::fromUtf8(process_.readAll());
            if (log_.contains(ready)) {
                listening_ = true;
                return;
            }
            if (process_.state() == QProcess::NotRunning)
                return;
            process_.waitForReadyRead(50);
        }
    }
    ~Server() {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    bool listening() const { return listening_; }
    QString log() {
        log_ += QString::fromUtf8(process_.readAll());
        return log_;
    }

private:
    QProcess process_;
    QString log_;
    bool listening_ = false;
};

bool WriteText(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// OpenSSH's sshd on port of 127.0.0.1 with the test's own configuration. As root it needs its
// privilege separation folder, which it gets in a mount namespace of its own, so that nothing
// of the system is touched.
std::unique_ptr<Server> StartSshd(const QString& folder, int port, const QString& hostKey,
                                  const QString& authorizedKeys) {
    const QString config = folder + "/sshd_config";
    WriteText(config, QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\n"
                                     "AuthorizedKeysFile %3\nPasswordAuthentication no\n"
                                     "KbdInteractiveAuthentication no\nUsePAM no\n"
                                     "StrictModes no\nPidFile none\nLogLevel VERBOSE\n")
                          .arg(port)
                          .arg(hostKey, authorizedKeys));
    const QString ready = "Server listening on 127.0.0.1";
    if (geteuid() == 0)
        return std::make_unique<Server>(
            "unshare",
            QStringList{"--mount", "--propagation", "private", "sh", "-c",
                        "mount -t tmpfs tmpfs /run && mkdir -m 755 /run/sshd && exec "
                        "/usr/sbin/sshd -D -e -f " +
                            config},
            ready);
    return std::make_unique<Server>("/usr/sbin/sshd", QStringList{"-D", "-e", "-f", config}, ready);
}

// lighttpd on a port of 127.0.0.1 with TLS (a certificate and key in one file) and basic
// authentication (a file of user:password lines), git http-backend serving the bare
// repositories of a folder under /git/.
std::unique_ptr<Server> StartLighttpd(const QString& folder, int port, const QString& repositories,
                                      const QString& certificate, const QString& users) {
    const QString config = folder + "/lighttpd.conf";
    WriteText(config,
              QStringLiteral(
                  "server.document-root = \"%2\"\nserver.port = %1\nserver.bind = \"127.0.0.1\"\n"
                  "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_alias\", "
                  "\"mod_setenv\", \"mod_cgi\", \"mod_openssl\")\n"
                  "ssl.engine = \"enable\"\nssl.pemfile = \"%3\"\n"
                  "auth.backend = \"plain\"\nauth.backend.plain.userfile = \"%4\"\n"
                  "auth.require = (\"/\" => (\"method\" => \"basic\", \"realm\" => \"book\", "
                  "\"require\" => \"valid-user\"))\n"
                  "alias.url = (\"/git/\" => \"/usr/lib/git-core/git-http-backend/\")\n"
                  "$HTTP[\"url\"] =~ \"^/git/\" {\n  cgi.assign = (\"\" => \"\")\n"
                  "  setenv.set-environment = (\"GIT_PROJECT_ROOT\" => \"%2\", "
                  "\"GIT_HTTP_EXPORT_ALL\" => \"1\")\n}\n")
                  .arg(port)
                  .arg(repositories, certificate, users));
    return std::make_unique<Server>("lighttpd", QStringList{"-D", "-f", config}, "server started");
}

} // namespace

class TestCliSync : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int serial_ = 0;
    QString path(const QString& name) const { return dir_.filePath(name); }

    QProcessEnvironment Environment(const QString& sshFolder = {}) const {
        QProcessEnvironment env = NoDisplay();
        env.remove("SSH_AUTH_SOCK");
        env.insert("HOME", dir_.path());
        env.insert("GIT_CONFIG_NOSYSTEM", "1");
        env.insert("QN520_SSH_DIR", sshFolder.isEmpty() ? path("no-ssh") : sshFolder);
        return env;
    }
    Program Cli(const QStringList& arguments, const QString& sshFolder = {}) const {
        return Run(CliBinary(), arguments, {}, Environment(sshFolder));
    }
    QString Book(const QString& user) {
        const QString folder = path(QStringLiteral("book-%1").arg(++serial_));
        if (!SiteBook::Open(folder))
            return {};
        Git(folder, {"config", "user.name", user});
        Git(folder, {"config", "user.email", "tech@example.com"});
        return folder;
    }
    static void Record(const QString& folder, const QString& name, int faultHours,
                       const QString& port) {
        Result<SiteBook> book = SiteBook::Open(folder);
        QVERIFY2(book, qPrintable(book.message()));
        const Result<Recorded> recorded =
            book->Record(name, Site(faultHours), "Loaded from station 1 on " + port);
        QVERIFY2(recorded, qPrintable(recorded.message()));
    }
    QString BareRemote() {
        const QString remote = path(QStringLiteral("remote-%1.git").arg(++serial_));
        GitOk(dir_.path(), {"init", "--bare", "-q", remote});
        return remote;
    }
    // A key pair made by ssh-keygen: the private key's path.
    QString Key(const QString& folder, const QString& name) {
        QDir().mkpath(folder);
        const QString key = folder + "/" + name;
        const Program made =
            Run("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-C", name, "-f", key});
        if (made.exitCode != 0)
            QTest::qFail(qPrintable(made.err), __FILE__, __LINE__);
        return key;
    }
    static QString Fingerprint(const QString& publicKey) {
        const Program shown = Run("ssh-keygen", {"-l", "-E", "sha256", "-f", publicKey});
        return shown.out.section(' ', 1, 1);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("HOME", QFile::encodeName(dir_.path()));
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
    }

    // Through a folder and file://: the first sync sends, a book that does not exist yet is
    // made from the remote, later syncs use the stored address; one line per controller.
    void folder_data() {
        QTest::addColumn<bool>("fileUrl");
        QTest::newRow("a folder") << false;
        QTest::newRow("file://") << true;
    }
    void folder() {
        QFETCH(bool, fileUrl);
        const QString remote = BareRemote();
        const QString url = fileUrl ? "file://" + remote : remote;
        const QString ann = Book("Ann Field");
        Record(ann, "north", 4, "COM3");
        Program r = Cli({"sync", "--book", ann, "--remote", url});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(QRegularExpression("^north: went out, recorded here on \\w{3} \\d\\d:\\d\\d on "
                                    "COM3\n$")
                     .match(r.out)
                     .hasMatch(),
                 qPrintable(r.out));
        QCOMPARE(Git(ann, {"remote", "get-url", "origin"}).out.trimmed(), url);

        const QString sam = path(QStringLiteral("sam-%1").arg(++serial_));
        r = Cli({"sync", "--book", sam, "--remote", url});
        QVERIFY2(r.exitCode == 1, qPrintable(r.err));
        QVERIFY2(r.out.startsWith("north: came in, recorded by Ann Field on "), qPrintable(r.out));
        QCOMPARE(Bytes(sam + "/north.ini"), Bytes(ann + "/north.ini"));
        GitOk(sam, {"config", "user.name", "Sam Tech"});
        GitOk(sam, {"config", "user.email", "sam@example.com"});

        Record(sam, "south", 6, "COM4");
        r = Cli({"sync", "--book", sam, "--json"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(json["wentOut"].toBool(), true);
        QCOMPARE(json["cameIn"].toBool(), false);
        const QJsonArray controllers = json["controllers"].toArray();
        QCOMPARE(controllers.size(), 1);
        QCOMPARE(controllers[0].toObject()["name"].toString(), QString("south"));
        QCOMPARE(controllers[0].toObject()["what"].toString(), QString("went-out"));

        r = Cli({"sync", "--book", ann});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.startsWith("south: came in, recorded by Sam Tech on "), qPrintable(r.out));
        r = Cli({"sync", "--book", ann});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains("agree: nothing to sync"), qPrintable(r.err));
        for (const QString& folder : {ann, sam, remote})
            Sound(folder);
    }

    // What stops a sync, and its exit status: 3 for the remote, 4 for the book.
    void problems() {
        const QString remote = BareRemote();
        const QString ann = Book("Ann Field");
        Record(ann, "north", 4, "COM3");

        Program r = Cli({"sync", "--book", ann});
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.contains("not shared yet"), qPrintable(r.err));
        r = Cli({"sync", "--book", ann, "--remote", path("no such remote.git")});
        QCOMPARE(r.exitCode, 3);
        QCOMPARE(Git(ann, {"remote"}).out, QString());
        QVERIFY(Cli({"sync", "--book", ann, "--remote", remote}).exitCode == 0);
        r = Cli({"sync", "--book", ann, "--remote", BareRemote()});
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.contains("is shared at " + remote), qPrintable(r.err));

        Write(ann + "/north.ini", Bytes(ann + "/north.ini") + "Edited=by hand\r\n");
        r = Cli({"sync", "--book", ann});
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.contains("north.ini has changes that are not committed"), qPrintable(r.err));

        const QString project = path(QStringLiteral("project-%1").arg(++serial_));
        GitOk(dir_.path(), {"init", "-q", project});
        Write(project + "/README.md", "# A project\n");
        GitOk(project, {"add", "."});
        GitOk(project, {"-c", "user.name=Dev", "-c", "user.email=dev@example.com", "commit", "-q",
                        "-m", "project"});
        const QString other = BareRemote();
        GitOk(project, {"push", "-q", other, "HEAD:refs/heads/master"});
        r = Cli({"sync", "--book", path("fresh-from-project"), "--remote", other});
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains("is no site book"), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(path("fresh-from-project")));

        r = Cli({"sync", "--book", ann, "--accept-host", "abc"});
        QCOMPARE(r.exitCode, 2);
    }

    // A sync killed at any moment leaves every repository sound; the next sync finishes what
    // it began, and the book then holds both sides, with nothing left changed.
    void killedAnywhere() {
        const QString remote = BareRemote();
        const QString sam = Book("Sam Tech");
        for (int i = 0; i < 30; ++i)
            Record(sam, QStringLiteral("s%1").arg(i), 2 + i % 5, "COM4");
        QCOMPARE(Cli({"sync", "--book", sam, "--remote", remote}).exitCode, 0);
        const QString ann = Book("Ann Field");
        for (int i = 0; i < 30; ++i)
            Record(ann, QStringLiteral("a%1").arg(i), 3 + i % 5, "COM3");
        auto copy = [&](const QString& from, const QString& to) {
            QCOMPARE(Run("cp", {"-a", from, to}).exitCode, 0);
        };
        // How long a whole sync takes here, to kill within it.
        copy(ann, ann + "-timed");
        copy(remote, remote + "-timed");
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(Cli({"sync", "--book", ann + "-timed", "--remote", remote + "-timed"}).exitCode,
                 1);
        const qint64 whole = timer.elapsed();
        int killed = 0;
        for (int step = 0; step <= 12; ++step) {
            const QString book = ann + QStringLiteral("-%1").arg(step);
            const QString shared = remote + QStringLiteral("-%1").arg(step);
            copy(ann, book);
            copy(remote, shared);
            QProcess process;
            process.setProcessEnvironment(Environment());
            process.start(CliBinary(), {"sync", "--book", book, "--remote", shared});
            QVERIFY(process.waitForStarted());
            QThread::msleep(unsigned(whole * step / 12));
            if (process.state() == QProcess::Running) {
                process.kill();
                ++killed;
            }
            process.waitForFinished();
            Sound(book);
            Sound(shared);
            const Program again = Cli({"sync", "--book", book, "--remote", shared});
            QVERIFY2(again.exitCode == 0 || again.exitCode == 1,
                     qPrintable(QString::number(step) + ": " + again.err));
            QCOMPARE(Git(book, {"status", "--porcelain"}).out, QString());
            QCOMPARE(Git(book, {"rev-parse", "HEAD"}).out, Git(shared, {"rev-parse", "HEAD"}).out);
            const QString files = Git(book, {"ls-tree", "--name-only", "HEAD"}).out;
            QVERIFY2(files.contains("a29.ini") && files.contains("s29.ini"), qPrintable(files));
            Sound(book);
        }
        QVERIFY2(killed > 0, qPrintable(QString::number(whole)));
    }

    // backup --sync records, then syncs: the new version lands in the shared book.
    void backupSync() {
        const QString remote = BareRemote();
        const QString book = Book("Ann Field");
        SimProcess sim({});
        QVERIFY(!sim.path().isEmpty());
        const Program r = Cli({"backup", "--book", book, "--name", "north", "--port", sim.path(),
                               "--sync", "--remote", remote, "--quiet"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains("north: went out, recorded here on "), qPrintable(r.out));
        QCOMPARE(Git(remote, {"rev-parse", "HEAD"}).out, Git(book, {"rev-parse", "HEAD"}).out);
        QCOMPARE(Git(remote, {"rev-parse", "HEAD:north.ini"}).out,
                 Git(book, {"hash-object", "north.ini"}).out);
    }

    // Over HTTPS to the test's own lighttpd and git http-backend: the certificate checked
    // against the test's CA, the user name and password from the environment, never kept.
    void https() {
        if (!QFileInfo::exists("/usr/sbin/lighttpd") ||
            !QFileInfo::exists("/usr/lib/lighttpd/mod_openssl.so"))
            QSKIP("lighttpd with TLS is not installed (scripts/deps.sh --test installs lighttpd "
                  "and lighttpd-mod-openssl)");
        const QString server = path("https-server");
        const QString repositories = server + "/repositories";
        QDir().mkpath(repositories);
        const QString remote = repositories + "/book.git";
        GitOk(dir_.path(), {"init", "--bare", "-q", remote});
        GitOk(remote, {"config", "http.receivepack", "true"});
        // A CA of the test's own, and the server's certificate for localhost from it.
        auto openssl = [&](const QStringList& arguments) {
            const Program made = Run("openssl", arguments, server);
            QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        };
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                 "ca.pem", "-days", "2", "-subj", "/CN=Sync Test CA"});
        openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                 "server.csr", "-subj", "/CN=localhost"});
        QVERIFY(WriteText(server + "/names", "subjectAltName=DNS:localhost\n"));
        openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "names"});
        Write(server + "/server-and-key.pem",
              Bytes(server + "/server.pem") + Bytes(server + "/server.key"));
        QVERIFY(WriteText(server + "/users", "tech:secret-word\n"));
        const int port = FreePort();
        const std::unique_ptr<Server> lighttpd = StartLighttpd(
            server, port, repositories, server + "/server-and-key.pem", server + "/users");
        QVERIFY2(lighttpd->listening(), qPrintable(lighttpd->log()));

        const QString url = QStringLiteral("https://localhost:%1/git/book.git").arg(port);
        const QString ann = Book("Ann Field");
        Record(ann, "north", 4, "COM3");
        auto sync = [&](const QString& book, const QString& ca, const QString& password) {
            QProcessEnvironment env = Environment();
            if (!ca.isEmpty())
                env.insert("QN520_SYNC_CA_FILE", ca);
            if (!password.isEmpty()) {
                env.insert("QN520_SYNC_USER", "tech");
                env.insert("QN520_SYNC_PASSWORD", password);
            }
            return Run(CliBinary(), {"sync", "--book", book, "--remote", url}, {}, env);
        };
        // The system's authorities do not know the test's.
        Program r = sync(ann, {}, "secret-word");
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains("The certificate of the server localhost is not trusted"),
                 qPrintable(r.err));
        const QString ca = server + "/ca.pem";
        r = sync(ann, ca, {});
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains("asks for a user name and password"), qPrintable(r.err));
        r = sync(ann, ca, "wrong");
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains("refused the user name tech and its password"), qPrintable(r.err));
        QCOMPARE(Git(ann, {"remote"}).out, QString());
        r = sync(ann, ca, "secret-word");
        QVERIFY2(r.exitCode == 0, qPrintable(r.err + lighttpd->log()));
        QVERIFY(r.out.startsWith("north: went out"));
        QCOMPARE(Git(remote, {"rev-parse", "HEAD"}).out, Git(ann, {"rev-parse", "HEAD"}).out);

        const QString sam = path("sam-over-https");
        r = sync(sam, ca, "secret-word");
        QVERIFY2(r.exitCode == 1, qPrintable(r.err));
        QCOMPARE(Bytes(sam + "/north.ini"), Bytes(ann + "/north.ini"));
        // The password is in no file of the books and no output.
        for (const QString& book : {ann, sam}) {
            const Program grep = Run("grep", {"-r", "-l", "secret-word", book + "/.git"});
            QVERIFY2(grep.exitCode == 1, qPrintable(grep.out));
        }
        QVERIFY(!r.out.contains("secret-word") && !r.err.contains("secret-word"));
        // A password in the address is refused before anything is kept.
        r = Cli({"sync", "--book", path("with-password"), "--remote",
                 QStringLiteral("https://tech:secret-word@localhost:%1/git/book.git").arg(port)});
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.contains("may not hold a password"), qPrintable(r.err));
        QVERIFY(!r.err.contains("secret-word"));
        for (const QString& folder : {ann, sam, remote})
            Sound(folder);
    }

    // Over SSH to the test's own sshd: the host key checked against known_hosts, the user's
    // key from the folder QN520_SSH_DIR names.
    void ssh() {
        if (!QFileInfo::exists("/usr/sbin/sshd"))
            QSKIP("OpenSSH's sshd is not installed (scripts/deps.sh --test installs "
                  "openssh-server)");
        const QString server = path("ssh-server");
        const QString hostKey = Key(server, "host_key");
        const QString user = path("ssh-user");
        const QString userKey = Key(user, "id_ed25519");
        QFile::copy(userKey + ".pub", server + "/authorized_keys");
        const int port = FreePort();
        const std::unique_ptr<Server> sshd =
            StartSshd(server, port, hostKey, server + "/authorized_keys");
        if (!sshd->listening() && geteuid() == 0)
            QSKIP(qPrintable("sshd could not be started in a mount namespace of its own (it "
                             "needs one as root): " +
                             sshd->log()));
        QVERIFY2(sshd->listening(), qPrintable(sshd->log()));
        const passwd* account = getpwuid(geteuid());
        QVERIFY(account);
        const QString login = QString::fromLocal8Bit(account->pw_name);
        const QString remote = BareRemote();
        const QString url =
            QStringLiteral("ssh://%1@127.0.0.1:%2%3").arg(login).arg(port).arg(remote);
        const QString ann = Book("Ann Field");
        Record(ann, "north", 4, "COM3");

        // An unknown host: refused, naming its key's fingerprint; nothing kept.
        const QString fingerprint = Fingerprint(hostKey + ".pub");
        QVERIFY(fingerprint.startsWith("SHA256:"));
        Program r = Cli({"sync", "--book", ann, "--remote", url}, user);
        QVERIFY2(r.exitCode == 3, qPrintable(r.err));
        QVERIFY2(r.err.contains("is unknown") && r.err.contains(fingerprint), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(user + "/known_hosts"));
        // Another fingerprint accepts nothing.
        r = Cli({"sync", "--book", ann, "--remote", url, "--accept-host", "SHA256:AAAA"}, user);
        QCOMPARE(r.exitCode, 3);

        r = Cli({"sync", "--book", ann, "--remote", url, "--accept-host", fingerprint}, user);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err + sshd->log()));
        QVERIFY(r.out.startsWith("north: went out"));
        // OpenSSH finds the host in the known_hosts written.
        const Program found = Run("ssh-keygen", {"-F", QStringLiteral("[127.0.0.1]:%1").arg(port),
                                                 "-f", user + "/known_hosts"});
        QVERIFY2(found.exitCode == 0, qPrintable(found.out + found.err));
        QCOMPARE(Git(remote, {"rev-parse", "HEAD"}).out, Git(ann, {"rev-parse", "HEAD"}).out);
        // Names that OpenSSH hashed (HashKnownHosts) are found too.
        const QString hashed = path("ssh-hashed");
        QDir().mkpath(hashed);
        QFile::copy(userKey, hashed + "/id_ed25519");
        QFile::copy(user + "/known_hosts", hashed + "/known_hosts");
        QCOMPARE(Run("ssh-keygen", {"-H", "-f", hashed + "/known_hosts"}).exitCode, 0);
        QVERIFY(Bytes(hashed + "/known_hosts").startsWith("|1|"));
        r = Cli({"sync", "--book", ann}, hashed);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));

        // A second book made from the remote over SSH, with progress on standard error.
        const QString sam = path("sam-over-ssh");
        r = Cli({"sync", "--book", sam, "--remote", url}, user);
        QVERIFY2(r.exitCode == 1, qPrintable(r.err));
        QVERIFY2(r.err.contains(QRegularExpression("Receiving: \\d+/\\d+ objects, \\d+ KiB")),
                 qPrintable(r.err));
        QCOMPARE(Bytes(sam + "/north.ini"), Bytes(ann + "/north.ini"));
        Sound(sam);

        // A changed host key: refused with both fingerprints, also when accepted by hand.
        const QString moved = path("ssh-moved");
        QDir().mkpath(moved);
        QFile::copy(userKey, moved + "/id_ed25519");
        QFile::copy(userKey + ".pub", moved + "/id_ed25519.pub");
        const QString otherHost = Key(path("other-host"), "host_key");
        Write(moved + "/known_hosts",
              QStringLiteral("[127.0.0.1]:%1 ").arg(port).toUtf8() + Bytes(otherHost + ".pub"));
        const QString old = Fingerprint(otherHost + ".pub");
        r = Cli({"sync", "--book", ann, "--accept-host", fingerprint}, moved);
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains("has changed") && r.err.contains(fingerprint) &&
                     r.err.contains(old),
                 qPrintable(r.err));

        // A key the server does not know.
        const QString stranger = path("ssh-stranger");
        Key(stranger, "id_ed25519");
        QFile::copy(user + "/known_hosts", stranger + "/known_hosts");
        r = Cli({"sync", "--book", ann}, stranger);
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains("refused the key"), qPrintable(r.err));
        // No key at all.
        const QString keyless = path("ssh-keyless");
        QDir().mkpath(keyless);
        QFile::copy(user + "/known_hosts", keyless + "/known_hosts");
        r = Cli({"sync", "--book", ann}, keyless);
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains("No SSH key"), qPrintable(r.err));

        // The user's key in an SSH agent of the test's own, and no key file.
        const QString socket = path("agent.sock");
        QProcess agent;
        agent.start("ssh-agent", {"-D", "-a", socket});
        QVERIFY(agent.waitForStarted());
        for (int waited = 0; waited < 3000 && !QFileInfo::exists(socket); waited += 20)
            QThread::msleep(20);
        QProcessEnvironment agentEnv = QProcessEnvironment::systemEnvironment();
        agentEnv.insert("SSH_AUTH_SOCK", socket);
        const Program added = Run("ssh-add", {userKey}, {}, agentEnv);
        QVERIFY2(added.exitCode == 0, qPrintable(added.err));
        Record(ann, "south", 6, "COM4");
        QProcessEnvironment withAgent = Environment(keyless);
        withAgent.insert("SSH_AUTH_SOCK", socket);
        r = Run(CliBinary(), {"sync", "--book", ann}, {}, withAgent);
        agent.terminate();
        agent.waitForFinished();
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith("south: went out"), qPrintable(r.out));
        Sound(remote);
    }
};

QTEST_GUILESS_MAIN(TestCliSync)
#include "test_cli_sync.moc"
