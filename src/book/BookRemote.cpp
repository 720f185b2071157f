/*
 * Gives libgit2 the callbacks for one connection to a remote: signing in, checking the server,
 * reporting progress and noting a refused push. A callback can hand back only a number, so the
 * reason for a failure is kept in the RemoteAccess object. The order is Callbacks(), which clears
 * what the last connection left, then the libgit2 call, then Problem() if it failed and
 * pushRefused() after a push. Host keys are looked up in the known_hosts file of the SSH folder,
 * and a newly accepted one is added there.
 */
#include "BookRemote.h"

#include "BookGit.h"
#include "BookSystem.h"
#include "config/FileAccess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QUrl>

namespace qn520::book {
namespace {

// The host and port of an address: scheme://[user@]host[:port]/path or [user@]host:path.
void HostOf(const QString& url, QString& host, int& port) {
    // 22 also stands for an https address without a port; the port serves only to form the name
    // looked up in known_hosts.
    port = 22;
    if (url.contains(QStringLiteral("://"))) {
        const QUrl parsed(url);
        host = parsed.host();
        port = parsed.port(22);
        return;
    }
    // For "git@host:book.git" this gives "git@host", and what follows the last "@" is the host.
    QString rest = url.section(u':', 0, 0);
    host = rest.contains(u'@') ? rest.section(u'@', -1) : rest;
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
}

// The key type a host key's bytes name first ("ssh-ed25519").
QByteArray KeyType(const QByteArray& key) {
    // The key starts with the length of its type's name as four bytes, highest first, then the
    // name: 0, 0, 0, 11 and "ssh-ed25519". The length is checked against the bytes that remain
    // before it is used, so a key cut short gives an empty type.
    if (key.size() < 4)
        return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.constData());
    const quint32 length = quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 |
                           quint32(bytes[2]) << 8 | quint32(bytes[3]);
    if (length > quint32(key.size() - 4))
        return {};
    return key.mid(4, qsizetype(length));
}

// Whether a known_hosts line's host field names the host: a list of names, or one hashed name
// ("|1|salt|hash", HMAC-SHA1 of the name).
bool NamesHost(const QByteArray& field, const QByteArray& name) {
    if (field.startsWith("|1|")) {
        // The field starts with "|", so the split gives four parts: an empty one, "1", the salt
        // and the hash. The salt is the HMAC's key and the name its message.
        const QList<QByteArray> parts = field.split('|');
        if (parts.size() != 4)
            return false;
        const QByteArray salt = QByteArray::fromBase64(parts[2]);
        return QMessageAuthenticationCode::hash(name, salt, QCryptographicHash::Sha1) ==
               QByteArray::fromBase64(parts[3]);
    }
    for (const QByteArray& one : field.split(','))
        if (one.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString KnownHostsPath(const QString& folder) {
    return folder + QStringLiteral("/known_hosts");
}

} // namespace

QString HostKeyFingerprint(const QByteArray& key) {
    QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256)
                            .toBase64(QByteArray::OmitTrailingEquals);
    return QStringLiteral("SHA256:") + QString::fromLatin1(digest);
}

// Used both to look a host up and to write its new line, so that a line written by CheckHost is
// found at the next connection.
QString KnownHostName(const QString& host, int port) {
    return port == 22 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port);
}

// Goes through the whole file without stopping at a match, as a host may have several lines. Both
// known and otherFingerprints can therefore be set, and the caller has to test known first.
HostKeyCheck CheckKnownHost(const QByteArray& knownHosts, const QString& host, int port,
                            const QByteArray& key) {
    HostKeyCheck check;
    const QByteArray name = KnownHostName(host, port).toUtf8();
    for (const QByteArray& raw : knownHosts.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith('@'))
            continue;
        // Runs of blanks become one space, so that fields 0, 1 and 2 are the names, the key type
        // and the key; a remark after the key falls into later fields.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3 || !NamesHost(fields[0], name))
            continue;
        const QByteArray held = QByteArray::fromBase64(fields[2]);
        if (held == key)
            check.known = true;
        else
            check.otherFingerprints.append(HostKeyFingerprint(held));
    }
    return check;
}

// Keeps a reference to settings, which must outlive this object. The SSH folder is the one set
// there, else that of QN520_SSH_DIR, else .ssh in the home folder.
RemoteAccess::RemoteAccess(const SyncSettings& settings, const QString& url)
    : settings_(settings), url_(url) {
    sshFolder_ = settings.sshFolder;
    if (sshFolder_.isEmpty())
        sshFolder_ = qEnvironmentVariable("QN520_SSH_DIR");
    if (sshFolder_.isEmpty())
        sshFolder_ = QDir::homePath() + QStringLiteral("/.ssh");
    HostOf(url, host_, port_);
}

// The payload is a bare pointer to this object, which must stay alive and in place until the
// connection ends. Without the reset, a second connection would go on after the keys the first had
// tried, and Problem could report the first one's trouble.
git_remote_callbacks RemoteAccess::Callbacks() {
    keyTried_ = 0;
    keysTried_.clear();
    passwordTried_ = false;
    passwordProblem_.clear();
    hostProblem_.clear();
    pushRefused_.clear();
    git_remote_callbacks callbacks;
    git_remote_init_callbacks(&callbacks, GIT_REMOTE_CALLBACKS_VERSION);
    callbacks.credentials = Credentials;
    callbacks.certificate_check = Certificate;
    callbacks.transfer_progress = Fetching;
    callbacks.push_transfer_progress = Sending;
    callbacks.push_update_reference = PushStatus;
    callbacks.payload = this;
    return callbacks;
}

// libgit2 calls this again each time the server refuses what it was given, so each call hands out
// the next thing to try. The members keyTried_ and passwordTried_ remember how far it got;
// GIT_EUSER ends the attempts.
int RemoteAccess::Credentials(git_credential** out, const char* /*url*/, const char* userFromUrl,
                              unsigned int allowed, void* payload) {
    auto* self = static_cast<RemoteAccess*>(payload);
    QByteArray user = userFromUrl && *userFromUrl ? QByteArray(userFromUrl) : LoginName();
    if (user.isEmpty())
        user = qgetenv("USER");
    // Over SSH, libgit2 asks for the name alone when the address has none, before it asks for a
    // key. This uses up no try.
    if (allowed & GIT_CREDENTIAL_USERNAME)
        return git_credential_username_new(out, user.constData());
    if (allowed & GIT_CREDENTIAL_USERPASS_PLAINTEXT) {
        // A server over HTTPS: the user name and password of the environment, once.
        const QByteArray password = qgetenv("QN520_SYNC_PASSWORD");
        // The variable wins even over a user name in the address.
        if (!qEnvironmentVariableIsEmpty("QN520_SYNC_USER"))
            user = qgetenv("QN520_SYNC_USER");
        // A second call means that the password was refused; giving it again would only repeat the
        // refusal.
        if (password.isEmpty() || self->passwordTried_) {
            self->passwordProblem_ =
                password.isEmpty()
                    ? QStringLiteral("The server %1 asks for a user name and password: give "
                                     "them in QN520_SYNC_USER and QN520_SYNC_PASSWORD")
                          .arg(self->host_)
                    : QStringLiteral("The server %1 refused the user name %2 and its password "
                                     "(QN520_SYNC_USER, QN520_SYNC_PASSWORD)")
                          .arg(self->host_, QString::fromUtf8(user));
            git_error_set_str(GIT_ERROR_HTTP, "no password left to try");
            return GIT_EUSER;
        }
        self->passwordTried_ = true;
        return git_credential_userpass_plaintext_new(out, user.constData(), password.constData());
    }
    if (!(allowed & GIT_CREDENTIAL_SSH_KEY))
        return GIT_PASSTHROUGH;
    // The agent first, then the key files where SSH keeps them, each once.
    if (self->keyTried_ == 0) {
        // Moves on even when there is no agent, so that the same call goes straight to the key
        // files.
        self->keyTried_ = 1;
        if (!qEnvironmentVariableIsEmpty("SSH_AUTH_SOCK")) {
            self->keysTried_.append(QStringLiteral("the SSH agent's keys"));
            return git_credential_ssh_key_from_agent(out, user.constData());
        }
    }
    static const char* const kKeys[] = {"id_ed25519", "id_ecdsa", "id_rsa"};
    // From 1 to 3, keyTried_ stands for kKeys[0] to kKeys[2]. It advances before the file is
    // looked for, so a missing key is skipped and one handed out is not offered again; after
    // id_rsa it is 4 and the loop ends.
    while (self->keyTried_ <= int(std::size(kKeys))) {
        const QString key = self->sshFolder_ + u'/' + QLatin1String(kKeys[self->keyTried_ - 1]);
        ++self->keyTried_;
        if (!QFile::exists(key))
            continue;
        self->keysTried_.append(key);
        const QByteArray priv = QFile::encodeName(key);
        const QString pubPath = key + QStringLiteral(".pub");
        // The .pub file may be missing; null is passed then. No passphrase is given either, so a
        // key file protected by one can serve only through the agent.
        const QByteArray pub = QFile::exists(pubPath) ? QFile::encodeName(pubPath) : QByteArray();
        return git_credential_ssh_key_new(out, user.constData(),
                                          pub.isEmpty() ? nullptr : pub.constData(),
                                          priv.constData(), nullptr);
    }
    // Problem searches the error for "no key left": the two texts must change together.
    git_error_set_str(GIT_ERROR_SSH, "no key left to try");
    return GIT_EUSER;
}

int RemoteAccess::Certificate(git_cert* cert, int valid, const char* host, void* payload) {
    auto* self = static_cast<RemoteAccess*>(payload);
    if (cert->cert_type != GIT_CERT_HOSTKEY_LIBSSH2) {
        // A server's certificate, which libgit2 checked against the trusted authorities.
        if (valid)
            return 0;
        self->hostProblem_ =
            QStringLiteral("The certificate of the server %1 is not trusted: no authority the "
                           "system trusts signed it for that name. If the server's certificate "
                           "comes from an authority of your own, give its CA file in "
                           "QN520_SYNC_CA_FILE")
                .arg(host ? QString::fromUtf8(host) : self->host_);
        return GIT_ECERTIFICATE;
    }
    // For a host key, valid is not consulted: known_hosts and the accepted fingerprints decide.
    return self->CheckHost(*reinterpret_cast<const git_cert_hostkey*>(cert),
                           host ? QString::fromUtf8(host) : self->host_);
}

// The order of the checks matters. A known key passes at once, and a host held with other keys is
// refused before the accepted fingerprints are looked at, so --accept-host can add a new host but
// cannot replace a key already held.
int RemoteAccess::CheckHost(const git_cert_hostkey& hostKey, const QString& host) {
    // The type is a set of flags. The whole key is needed, not just a digest, because it is
    // compared with the stored one byte for byte and may be written to the file.
    if (!(hostKey.type & GIT_CERT_SSH_RAW) || !hostKey.hostkey) {
        hostProblem_ = QStringLiteral("The server %1 sent no host key to check").arg(host);
        return GIT_ECERTIFICATE;
    }
    const QByteArray key(hostKey.hostkey, qsizetype(hostKey.hostkey_len));
    const QString fingerprint = HostKeyFingerprint(key);
    const QString knownHosts = KnownHostsPath(sshFolder_);
    const Result<QByteArray> held = ReadWholeFile(knownHosts);
    const HostKeyCheck check = CheckKnownHost(held ? *held : QByteArray(), host, port_, key);
    if (check.known)
        return 0;
    const QString name = KnownHostName(host, port_);
    if (!check.otherFingerprints.isEmpty()) {
        hostProblem_ = QStringLiteral("The host key of %1 has changed: it is now %2, and %3 knows "
                                      "it as %4. Someone may be listening in between, or the "
                                      "server was set up again. Ask its administrator which key "
                                      "is right; only then remove the old line from %3")
                           .arg(name, fingerprint, knownHosts,
                                check.otherFingerprints.join(QStringLiteral(", ")));
        return GIT_ECERTIFICATE;
    }
    // Compared as text, so an accepted fingerprint needs the "SHA256:" in front and no "=" at its
    // end, just as the message shows it.
    if (!settings_.acceptHosts.contains(fingerprint)) {
        hostProblem_ = QStringLiteral("The host %1 is unknown: its key's fingerprint is %2. Ask "
                                      "its administrator whether that is its key; if it is, "
                                      "sync again with --accept-host %2")
                           .arg(name, fingerprint);
        return GIT_ECERTIFICATE;
    }
    QDir().mkpath(sshFolder_);
    QByteArray lines = held ? *held : QByteArray();
    // Without this, the new line would run on from a last line that has no line end, and spoil
    // both.
    if (!lines.isEmpty() && !lines.endsWith('\n'))
        lines += '\n';
    lines += name.toUtf8() + ' ' + KeyType(key) + ' ' + key.toBase64() + '\n';
    if (const Result<> written = ReplaceBookFile(knownHosts, lines); !written) {
        hostProblem_ = QStringLiteral("The host key of %1 cannot be written into %2: %3")
                           .arg(name, knownHosts, written.message());
        return GIT_ECERTIFICATE;
    }
    return 0;
}

// Returning 0 lets the transfer go on; a negative number would cancel it. The progress function
// may be unset.
int RemoteAccess::Fetching(const git_indexer_progress* stats, void* payload) {
    auto* self = static_cast<RemoteAccess*>(payload);
    if (self->settings_.progress)
        self->settings_.progress({SyncProgress::Step::Receiving, stats->received_objects,
                                  stats->total_objects, stats->received_bytes});
    return 0;
}

int RemoteAccess::Sending(unsigned int current, unsigned int total, size_t bytes, void* payload) {
    auto* self = static_cast<RemoteAccess*>(payload);
    if (self->settings_.progress)
        self->settings_.progress({SyncProgress::Step::Sending, current, total, bytes});
    return 0;
}

// Called for each reference pushed, with a null status when the server took it. A refusal still
// returns 0 and so does not fail the push by itself: the caller has to look at pushRefused(),
// which holds the last one.
int RemoteAccess::PushStatus(const char* refname, const char* status, void* payload) {
    auto* self = static_cast<RemoteAccess*>(payload);
    if (status)
        self->pushRefused_ =
            QStringLiteral("%1: %2").arg(QString::fromUtf8(refname), QString::fromUtf8(status));
    return 0;
}

// The callbacks' own texts come first, as they say more than libgit2's error. That error is the
// last one libgit2 set, so call this before any other libgit2 call can replace it.
QString RemoteAccess::Problem(const QString& what) const {
    if (!hostProblem_.isEmpty())
        return hostProblem_;
    if (!passwordProblem_.isEmpty())
        return passwordProblem_;
    const QString error = GitError();
    // "authenticat" matches both "authentication" and "authenticate". With nothing in keysTried_,
    // the same "no key left" means that there was neither an agent nor a key file, which the next
    // case reports.
    if (!keysTried_.isEmpty() &&
        (error.contains(QStringLiteral("authenticat"), Qt::CaseInsensitive) ||
         error.contains(QStringLiteral("no key left"))))
        return QStringLiteral("The server %1 refused the key: it accepts none of %2. Give the "
                              "server your public key (the .pub file beside it)")
            .arg(host_, keysTried_.join(QStringLiteral(", ")));
    if (error.contains(QStringLiteral("no key left")))
        return QStringLiteral("No SSH key to sign in to %1 with: none of id_ed25519, id_ecdsa, "
                              "id_rsa is in %2, and no SSH agent runs")
            .arg(host_, sshFolder_);
    return QStringLiteral("%1 %2 failed: %3").arg(what, url_, error);
}

} // namespace qn520::book
