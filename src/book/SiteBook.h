#pragma once

#include "config/ConfigReadIssues.h"
#include "model/ConfigCompare.h"
#include "model/Configuration.h"
#include "model/Result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct git_repository;

namespace qn520 {

// How long one other program may keep recording into the same book before a recording that
// waits for it gives up. The wait starts again each time the book changes hands, so that many
// programs recording at once all take their turns.
constexpr int kBookLockWaitMs = 5000;

// One version of a controller's file in a book.
struct BookVersion {
    QString id;      // the commit's full hexadecimal id
    QString shortId; // its first seven digits
    QDateTime when;  // the commit's time, in its own offset from UTC
    QString author;  // the author's name
    QString email;   // the author's e-mail address
    QString summary; // the first line of the message: what happened
    QString message; // the whole message
};

// What a recording did.
struct Recorded {
    bool recorded = false; // a new version was made
    bool first = false;    // it is the controller's first version
    QString id;            // the new version, or the controller's last one when nothing changed
    QList<Difference> differences; // from the last version to the new one
};

// One controller's configuration for SiteBook::RecordAll, with what happened to it.
struct Recording {
    QString name;
    Configuration configuration;
    QString whatHappened;
    // The file's content and the configuration as the file reads back: made by
    // PrepareRecording, or by RecordAll when missing.
    std::optional<Result<QByteArray>> content;
    std::optional<Configuration> readBack;
};

// Makes what a recording writes and compares, which needs nothing of the book: many programs
// or threads prepare their recordings side by side, before they take turns in the book.
void PrepareRecording(Recording& recording);

// A site book: a folder that is a git repository with one configuration file per controller at
// its top, NAME.ini (a file of that name in any case, North.INI, is that controller's too: a
// Windows clone of the book cannot hold two files whose names differ only in case),
// written as "Save to File" writes a new file. A version of a controller is a commit that
// changes its file; one is made only when the configuration differs from the last version,
// compared as the window's compare does, field by field. The book's .gitattributes keeps the
// files byte for byte and has git never merge two versions of one file line by line: they
// conflict.
class SiteBook {
public:
    // Opens the book in folder, making the folder and its repository when there are none. The
    // repository is the folder .git of the book's own folder: a .git that is a file (a
    // "gitdir:" line that sends git to another folder) or a link is refused, since the book's
    // versions, index and lock would be written outside it.
    static Result<SiteBook> Open(const QString& folder);

    const QString& folder() const { return folder_; }
    // The file of a controller: NAME.ini, or the file the book or its folder holds for it
    // under another case of its letters (Name.INI).
    QString FileName(const QString& name) const;
    // The same in the book's folder: folder/NAME.ini.
    QString FilePath(const QString& name) const;

    // The controllers: the names of the .ini files at the top of the last commit and of the
    // folder, sorted.
    QStringList Names() const;

    // Records configuration as the controller's new version when it differs from its last
    // version (or when there is none): the file is replaced atomically, then committed with
    // the message whatHappened followed by one line per difference ("Device 5: Text: Room 5
    // bath -> Room 5 shower"). Author and committer are the user's git identity, else the
    // login name at the host name. Waits up to lockWaitMs for another program that is
    // recording into the book.
    //
    // Refused, with nothing changed, when the controller's file is no plain file of the
    // folder (a symbolic link, which would have the book write outside it, or a file with
    // other names), when it holds changes git has not committed (a file edited by hand, one
    // never committed, changes in git's index: a person's work, never recorded over), when
    // git is in the middle of a merge, or when git's index is locked by another program; when
    // the book holds two files of the name in different cases; when the last version holds
    // a key twice in one section (two versions merged line by line); when git's attributes
    // would merge or convert the file. What a killed recording had begun to change is put
    // back to the last version first. The book's .gitattributes gets its rule (kept as the
    // last line, the user's lines kept) with the next version, or in a commit of its own when
    // the configuration is unchanged; .git/info/attributes, which outranks it, gets it too.
    // The files are written by ReplaceBookFile: a link or a hard link that takes a file's
    // place while a recording runs is replaced, never written through.
    Result<Recorded> Record(const QString& name, const Configuration& configuration,
                            const QString& whatHappened, int lockWaitMs = kBookLockWaitMs);

    // Records each of recordings as Record does, in one turn of the book's lock: each
    // controller that changed gets a version of its own, a commit with its own message on top
    // of the one before, in the order given; their objects, the branch, the folder and git's
    // index are then written to the disk once for them all, which is what a recording mostly
    // waits for. Each name is given once. The result of each recording, in the same order.
    QList<Result<Recorded>> RecordAll(QList<Recording> recordings,
                                      int lockWaitMs = kBookLockWaitMs);

    // The versions of a controller, newest first.
    Result<QList<BookVersion>> History(const QString& name) const;

    // A controller's configuration in a version: a revision as git takes it ("HEAD~1", a short
    // id, a version's id).
    Result<Configuration> Version(const QString& name, const QString& revision) const;

private:
    // Record and RecordAll: the objects of a turn in one pack (inMemory), or a file each as
    // git writes them, so that a book recorded into one controller at a time gets no pack for
    // each.
    QList<Result<Recorded>> RecordTogether(QList<Recording> recordings, int lockWaitMs,
                                           bool inMemory);

    // The controller's files at the top of the last commit and of the folder, each once.
    QStringList FilesOf(const QString& name) const;

    SiteBook(QString folder, std::shared_ptr<git_repository> repository)
        : folder_(std::move(folder)), repository_(std::move(repository)) {}

    QString folder_;
    std::shared_ptr<git_repository> repository_;
};

// A name fit to be a controller's in a book on every system, since books travel between them:
// not empty, no folder separator, no control character, none of < > : " | ? *, not starting
// with a dot, not ending in a dot or a blank, and not a name Windows keeps for a device (CON,
// PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, also followed by an extension). Empty when it is
// fit, else why not.
QString BookNameProblem(const QString& name);

// The one line a version's message starts with, for the port a controller hangs on:
// "station 1 on COM3 (FTDI FT232R USB UART, serial A10K4XYZ)"; the adapter's name is left out
// when it has none.
QString StationOnPort(int station, const QString& port, const QString& adapterName);

// A file argument that may name a version: "FILE" is the file as it stands, "FILE@REV" the
// file in that revision of the book (the git repository) the file's folder lies in. A name
// that exists as a file is always taken as it is. Either part may hold "@"
// ("site.ini@HEAD@{1}", "site.ini@@{1}", "a@b.ini@HEAD~1"): FILE is the first part before an
// "@" that names an existing .ini file (any case), else any existing file, else the first part
// that ends in .ini, else the text before the first "@".
struct FileVersion {
    QString path;     // the file
    QString revision; // empty: the file as it stands
};
FileVersion SplitFileVersion(const QString& argument);

// The bytes of a file in a revision of the repository its folder lies in; refused when they
// hold a merge conflict (RefuseMergeConflict), or a key twice in one section, the mark of two
// versions merged line by line; the refusal names it FILE@REV.
Result<QByteArray> FileBytesAt(const QString& path, const QString& revision);

// The versions of a file in the repository its folder lies in, newest first.
Result<QList<BookVersion>> FileHistory(const QString& path);

// A configuration file, or a version of one (SplitFileVersion), read as "Load from File" reads
// it into a window that has just started. With `issues`, it receives what ConfigReadIssues
// finds in the file.
Result<Configuration> ReadConfigurationVersion(const QString& argument,
                                               std::vector<ReadIssue>* issues = nullptr);

// The same for the file at path in a revision, named argument in messages.
Result<Configuration> ReadConfigurationAt(const QString& argument, const QString& path,
                                          const QString& revision,
                                          std::vector<ReadIssue>* issues = nullptr);

} // namespace qn520
