#include "BookAttributes.h"

#include "BookFileChecks.h"
#include "BookFiles.h"
#include "BookSystem.h"
#include "config/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <cerrno>

namespace qn520::book {
namespace {

// The lines of .gitattributes that keep every configuration file of the book as the tool
// writes it: byte for byte (no line ends converted, whatever the user's settings or an earlier
// line say), and never merged line by line, so that two versions of one controller always
// meet as a conflict and one of them is chosen, never a mix of both.
const QByteArray kAttributesComment =
    "# Controllers' configuration files are kept byte for byte as written (CR LF), and two\n"
    "# versions of one controller are never merged line by line: they conflict.\n";
const QByteArray kAttributesRule = "*.[iI][nN][iI] -text -merge";

// The file with the rule at its end, and the user's own lines as they were.
QByteArray WithRule(const QByteArray& attributes) {
    const QList<QByteArray> ours = kAttributesComment.split('\n') + QList{kAttributesRule};
    QList<QByteArray> lines = attributes.split('\n');
    lines.removeIf([&](const QByteArray& line) {
        return !line.trimmed().isEmpty() && ours.contains(line.trimmed());
    });
    while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
        lines.removeLast();
    QByteArray text = lines.join('\n');
    if (!text.isEmpty())
        text += "\n\n";
    return text + kAttributesComment + kAttributesRule + '\n';
}

// An attribute's state as git check-attr shows it.
QString AttributeText(const char* value) {
    switch (git_attr_value(value)) {
    case GIT_ATTR_VALUE_UNSPECIFIED:
        return QStringLiteral("unspecified");
    case GIT_ATTR_VALUE_TRUE:
        return QStringLiteral("set");
    case GIT_ATTR_VALUE_FALSE:
        return QStringLiteral("unset");
    case GIT_ATTR_VALUE_STRING:
        break;
    }
    return QString::fromUtf8(value);
}

} // namespace

Result<> KeepInfoAttributes(git_repository* repository) {
    const QString info = FromGitPath(git_repository_path(repository)) + QStringLiteral("info");
    const QString path = info + QStringLiteral("/attributes");
    const QString shown = QStringLiteral(".git/info/attributes");
    // A link there would have the book write into the folder it leads to.
    if (const PathKind folder = KindOf(info);
        folder.exists && (folder.symbolicLink || !folder.folder))
        return Failure{QStringLiteral(".git/info is no folder of the book's own (a link or a "
                                      "file). Put a folder in its place, then record again")};
    if (const QString problem = NotPlainFile(path, shown); !problem.isEmpty())
        return Failure{problem};
    const Result<QByteArray> held = ReadWholeFile(path);
    if (!held && held.code() != ENOENT)
        return Failure{QStringLiteral("%1 cannot be read: %2").arg(shown, held.message()),
                       held.code()};
    const QByteArray lines = held ? *held : QByteArray();
    if (EndsWithBookRule(lines))
        return {};
    if (!QDir().mkpath(info))
        return Failure{
            QStringLiteral("Unable to write to %1: the folder cannot be created").arg(path),
            EACCES};
    return WriteBookFile(path, WithRule(lines));
}

QString AttributesProblem(git_repository* repository, const QByteArray& gitPath) {
    // Read afresh: a person may have changed a file of attributes since the last recording.
    if (git_attr_cache_flush(repository) < 0)
        return GitError();
    struct Rule {
        const char* name;
        bool (*kept)(const char* value);
        const char* why;
    };
    static const Rule rules[] = {
        {"text", [](const char* v) { return GIT_ATTR_IS_FALSE(v); },
         "git would convert its line ends"},
        {"merge", [](const char* v) { return GIT_ATTR_IS_FALSE(v) || qstrcmp(v, "binary") == 0; },
         "git would merge two versions of it line by line, into a file that is neither"},
        {"filter", [](const char* v) { return GIT_ATTR_IS_UNSPECIFIED(v) || GIT_ATTR_IS_FALSE(v); },
         "git would pass it through a filter"},
        {"ident", [](const char* v) { return GIT_ATTR_IS_UNSPECIFIED(v) || GIT_ATTR_IS_FALSE(v); },
         "git would write its id into it"},
        {"working-tree-encoding",
         [](const char* v) { return GIT_ATTR_IS_UNSPECIFIED(v) || GIT_ATTR_IS_FALSE(v); },
         "git would convert its text to another encoding"},
    };
    const QString file = QString::fromUtf8(gitPath);
    for (const Rule& rule : rules) {
        const char* value = nullptr;
        if (git_attr_get(&value, repository, GIT_ATTR_CHECK_FILE_THEN_INDEX, gitPath.constData(),
                         rule.name) < 0)
            return QStringLiteral("git's attributes of %1 cannot be read: %2")
                .arg(file, GitError());
        if (!rule.kept(value))
            return QStringLiteral("%1 would not be kept as the book writes it: %2 (its attribute "
                                  "%3 is %4). Remove the line that gives it from "
                                  ".git/info/attributes, .gitattributes or your own attributes "
                                  "file (git config core.attributesFile), then record again")
                .arg(file, QString::fromLatin1(rule.why), QString::fromLatin1(rule.name),
                     AttributeText(value));
    }
    return {};
}

Result<QByteArray> AttributesToCommit(git_repository* repository, const git_commit* head,
                                      const QString& folder) {
    const QString path = folder + u'/' + QString::fromLatin1(kAttributesName);
    if (const QString problem = NotPlainFile(path, QString::fromLatin1(kAttributesName));
        !problem.isEmpty())
        return Failure{problem};
    const Result<LastFile> last = LastFileOf(repository, head, kAttributesName);
    if (!last)
        return last.failure();
    if (last->id && EndsWithBookRule(last->bytes))
        return QByteArray();
    if (!UncommittedChanges(repository, *last, path, QString::fromLatin1(kAttributesName))
             .isEmpty())
        return QByteArray();
    return WithRule(last->bytes);
}

// The rule is the file's last, so that no earlier line changes what it says.
bool EndsWithBookRule(const QByteArray& attributes) {
    const QList<QByteArray> lines = attributes.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QByteArray rule = line->trimmed();
        if (!rule.isEmpty() && !rule.startsWith('#'))
            return rule == kAttributesRule;
    }
    return false;
}

} // namespace qn520::book
