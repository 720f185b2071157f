#pragma once

#include "SiteBook.h"

#include <QByteArray>

struct git_repository;
struct git_oid;

// The versions of a file in the book's history.
namespace qn520::book {

// Every commit reachable from HEAD that changes the file at path, newest first: one whose file
// differs from that of each of its parents (or, without parents, that has the file); the first
// limit of them when limit is not negative. From another commit than HEAD when from is given.
Result<QList<BookVersion>> Versions(git_repository* repository, const QByteArray& path,
                                    qsizetype limit = -1, const git_oid* from = nullptr);

} // namespace qn520::book
