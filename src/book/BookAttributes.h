#pragma once

#include "BookGit.h"

#include <QByteArray>
#include <QString>

// The book's .gitattributes.
namespace qn520::book {

// The file of git's attributes at the top of the book.
inline constexpr char kAttributesName[] = ".gitattributes";

// The .gitattributes a recording commits: empty when the last version's is right, or when the
// user has changes of it that are not committed (they are left as they are).
Result<QByteArray> AttributesToCommit(git_repository* repository, const git_commit* head,
                                      const QString& folder);

// git's own attributes file of the repository, .git/info/attributes, outranks every
// .gitattributes: it gets the book's rule as its last line too (the user's lines kept), so that
// no line there has git merge or convert a controller's file.
Result<> KeepInfoAttributes(git_repository* repository);

// Whether git, by its attributes as they stand in all their files, keeps the file at gitPath
// byte for byte (no line ends converted, no filter, no ident, no other encoding) and never
// merges it line by line; asked of git's own lookup of attributes. Empty when it does, else
// why not and what to change.
QString AttributesProblem(git_repository* repository, const QByteArray& gitPath);

// Whether a .gitattributes ends with the book's rule, as every book the tool records in does.
bool EndsWithBookRule(const QByteArray& attributes);

// The message of a version that only brings the rule.
inline constexpr char kAttributesMessage[] =
    "Configuration files are kept as written and never merged line by line\n";

} // namespace qn520::book
