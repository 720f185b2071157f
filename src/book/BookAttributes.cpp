#include "BookAttributes.h"

#include "BookFileChecks.h"

#include <QList>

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

// The rule is the file's last, so that no earlier line changes what it says.
bool EndsWithRule(const QByteArray& attributes) {
    const QList<QByteArray> lines = attributes.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QByteArray rule = line->trimmed();
        if (!rule.isEmpty() && !rule.startsWith('#'))
            return rule == kAttributesRule;
    }
    return false;
}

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

} // namespace

Result<QByteArray> AttributesToCommit(git_repository* repository, const git_commit* head,
                                      const QString& folder) {
    const QString path = folder + u'/' + QString::fromLatin1(kAttributesName);
    if (const QString problem = NotPlainFile(path, QString::fromLatin1(kAttributesName));
        !problem.isEmpty())
        return Failure{problem};
    const Result<LastFile> last = LastFileOf(repository, head, kAttributesName);
    if (!last)
        return last.failure();
    if (last->id && EndsWithRule(last->bytes))
        return QByteArray();
    if (!UncommittedChanges(repository, *last, path, QString::fromLatin1(kAttributesName))
             .isEmpty())
        return QByteArray();
    return WithRule(last->bytes);
}

} // namespace qn520::book
