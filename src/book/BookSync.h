#pragma once

#include "SiteBook.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace qn520 {

// How far a sync's transfer has come, as libgit2 reports it.
struct SyncProgress {
    enum class Step {
        Receiving, // fetching what the others recorded
        Combining, // combined, about to send (once each time the sync combines)
        Sending,
    };
    Step step = Step::Receiving;
    unsigned objects = 0;
    unsigned totalObjects = 0;
    quint64 bytes = 0;
};

// How a sync reaches the remote.
struct SyncSettings {
    // The remote's address: ssh://user@host[:port]/path, user@host:path, https://host/path
    // (the user name and password from QN520_SYNC_USER and QN520_SYNC_PASSWORD, never in the
    // address), a folder that holds a bare repository, or file://. Empty: the one the book keeps
    // (git's remote "origin"). A book without one keeps this one after its first fetch.
    QString remote;
    // The folder of the user's SSH keys (id_ed25519, id_ecdsa, id_rsa) and known_hosts. Empty:
    // the environment's QN520_SSH_DIR, else .ssh in the home folder.
    QString sshFolder;
    // The authorities a server's certificate (HTTPS) is checked against: a file of CA
    // certificates. Empty: the system's.
    QString caFile;
    // Host keys the user accepts, by their fingerprints ("SHA256:..."): an unknown host whose
    // key has one is written into known_hosts and connected to.
    QStringList acceptHosts;
    // How many times the sync fetches and combines again when another sync sent meanwhile.
    int attempts = 4;
    int lockWaitMs = kBookLockWaitMs;
    std::function<void(const SyncProgress&)> progress;
};

// What a sync did with one controller.
struct ControllerSync {
    enum class Kind {
        CameIn,         // recorded on the remote only: the remote's version is current here
        WentOut,        // recorded here only: sent as it is
        BothRecorded,   // recorded on both sides: the later one is current, both in the history
        RemovalCameIn,  // removed on the remote only
        RemovalWentOut, // removed here only
        RemovedKept,    // removed on one side, recorded on the other: the recording is kept
        Refused,        // the remote's version cannot be made current (merged line by line)
    };
    QString name;
    Kind kind = Kind::CameIn;
    bool oursCurrent = true; // this book's version is the current one afterwards
    QString text; // the line the user reads: "lobby: recorded here on Tue 09:12 on COM3 ..."
};

struct SyncOutcome {
    QString remote;                    // the address synced with
    QList<ControllerSync> controllers; // those the sync changed on either side, sorted
    bool cameIn = false;               // this book's files changed
    bool wentOut = false;              // the remote got new versions
    bool refused = false; // a controller's version from the remote was not made current
    int attempts = 0;     // fetches it took (more than 1 when another sync sent meanwhile)
    // Other files of the book that the sync changed here: "notes.txt: came in", "notes.txt:
    // combined" (merged as git merges text).
    QStringList otherFiles;
};

// The code of a sync's Failure when the remote could not be reached, refused the connection,
// the push or the key, or its host key is unknown or changed; other failures are the book's.
inline constexpr int kSyncRemoteProblem = -30;

// Fetches what the others recorded into the remote, combines it with the book in folder and
// sends the result. A book folder that does not exist yet (or is empty) is made from the
// remote.
//
// Combining: a file changed on one side only comes or goes as it is. A controller's file
// recorded on both sides since their last common version is never merged: a merge commit
// keeps both in the history and takes the one recorded later (by the time of the commit that
// last changed it on each side); removed on one side and recorded on the other, the recording
// is kept. Other files are merged as git merges text; where they conflict nothing changes
// and the failure names them. A controller's file from the remote that holds conflict marks
// or a key twice in one section is never made current. A remote that is no site book (other
// files than controllers' files at its top, folders, links) is refused before anything is
// combined. A controller's file here with changes that are not committed stops the sync.
//
// The merge is built in git's object database; the branch, the files and git's index are
// moved at the end, under the book's recording lock and with its own write, so that a sync
// cut off anywhere leaves the book as before or as after.
Result<SyncOutcome> SyncBook(const QString& folder, const SyncSettings& settings);

// The address a book keeps for its sync; empty when it keeps none.
QString BookRemote(const QString& folder);

} // namespace qn520
