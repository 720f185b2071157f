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

// The message of a version that only brings the rule.
inline constexpr char kAttributesMessage[] =
    "Configuration files are kept as written and never merged line by line\n";

} // namespace qn520::book
