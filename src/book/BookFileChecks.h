#pragma once

#include "BookGit.h"
#include "config/IniFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// What a recording checks of a file of the book's folder before it writes one.
namespace qn520::book {

// Whether the file at path is missing, or a file of its own: no symbolic link (which would
// have the book write outside its folder), no other kind of file, no file with other names
// (hard links, which a write in place would change too). Empty when it may be written, else
// why not.
QString NotPlainFile(const QString& path, const QString& fileName);

// Refuses to record over work of a person's that git does not hold yet: a file that differs
// from the last version, one that was never committed, or changes to it in git's index. A
// missing file is no work: the last version holds it; nor is a file that holds the bytes about
// to be recorded (the configuration saved there by hand).
QString UncommittedChanges(git_repository* repository, const LastFile& last, const QString& path,
                           const QString& fileName, const QByteArray& recording = {});

// The refusal of a controller's file, named name, that holds a section twice or a key twice in
// one section (zone lamps excepted, which may share a name): the mark of two versions merged
// line by line, which would read as the first of them. Empty when there is none.
Result<> RefuseRepeatedKeys(const QString& name, const IniFile& file);

} // namespace qn520::book
