#pragma once

#include "BookSync.h"

#include <git2.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

// How a sync reaches a remote: the user's SSH keys, the host keys known to the user, a server's
// certificate and the user name and password for it, progress.
namespace qn520::book {

// The SHA256 fingerprint of an SSH host key (the key's bytes as the protocol sends them), as
// OpenSSH shows it: "SHA256:" and the digest in base64 without padding.
QString HostKeyFingerprint(const QByteArray& key);

// What a host's key is, against a known_hosts file's lines.
struct HostKeyCheck {
    bool known = false;            // the file holds this key for the host
    QStringList otherFingerprints; // the file holds other keys for the host: it changed
};
HostKeyCheck CheckKnownHost(const QByteArray& knownHosts, const QString& host, int port,
                            const QByteArray& key);

// The host's name as known_hosts names it: "host", or "[host]:port" for another port than 22.
QString KnownHostName(const QString& host, int port);

// The callbacks of one remote connection, and what went wrong in them.
class RemoteAccess {
public:
    RemoteAccess(const SyncSettings& settings, const QString& url);

    // The callbacks, with this object as their payload; reset for each connection.
    git_remote_callbacks Callbacks();

    // Why a libgit2 call on the remote failed, in the tool's words.
    QString Problem(const QString& what) const;
    // The server refused to update a branch while pushing.
    const QString& pushRefused() const { return pushRefused_; }

private:
    static int Credentials(git_credential** out, const char* url, const char* userFromUrl,
                           unsigned int allowed, void* payload);
    static int Certificate(git_cert* cert, int valid, const char* host, void* payload);
    static int Fetching(const git_indexer_progress* stats, void* payload);
    static int Sending(unsigned int current, unsigned int total, size_t bytes, void* payload);
    static int PushStatus(const char* refname, const char* status, void* payload);

    int CheckHost(const git_cert_hostkey& key, const QString& host);

    const SyncSettings& settings_;
    QString url_;
    QString sshFolder_;
    QString host_;
    int port_ = 22;
    int keyTried_ = 0; // 0: the agent next, then each key file
    QStringList keysTried_;
    QString hostProblem_;
    bool passwordTried_ = false;
    QString passwordProblem_;
    QString pushRefused_;
};

} // namespace qn520::book
