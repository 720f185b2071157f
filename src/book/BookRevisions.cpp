#include "BookRevisions.h"

#include "BookFileChecks.h"
#include "BookGit.h"
#include "SiteBook.h"
#include "config/ConfigFile.h"
#include "config/TimeNotation.h"

#include <QFileInfo>

#include <cerrno>
#include <optional>

namespace qn520 {
namespace book {

Configuration ReadFile(const IniFile& file) {
    Configuration configuration = Configuration::Blank();
    ReadConfiguration(file, configuration.settings, configuration.zones, configuration.devices,
                      TimeNotation::FromSystem());
    return configuration;
}

Configuration ReadBytes(QByteArrayView bytes) {
    return ReadFile(IniFile::FromBytes(bytes));
}

} // namespace book

using namespace book;
namespace {

// A revision that names no version of the book, in the tool's words: one counted back from
// another (HEAD~3, HEAD^) goes back further than the book does; any other is no id the
// book's history shows.
QString NoSuchVersionText(const QString& path, const QString& revision) {
    if (revision.contains(u'~') || revision.contains(u'^'))
        return QStringLiteral("%1: the book has no version \"%2\": it does not go back that "
                              "far")
            .arg(path, revision);
    return QStringLiteral("%1: the book has no version \"%2\": give a version's id as the "
                          "file's history lists it, or HEAD for the last")
        .arg(path, revision);
}

} // namespace

Result<Configuration> SiteBook::Version(const QString& name, const QString& revision) const {
    const QString path = FilePath(name);
    return ReadConfigurationAt(path + u'@' + revision, path, revision);
}

FileVersion SplitFileVersion(const QString& argument) {
    if (QFileInfo::exists(argument))
        return {argument, {}};
    // A revision may hold "@" itself ("HEAD@{1}", "@{1}"), and so may a file's name: the file
    // is the first part before an "@" that names an existing configuration file, else the
    // first that names any existing file, else the first that ends in ".ini" (a file of the
    // book's history that the folder no longer holds).
    qsizetype configuration = -1, existing = -1, named = -1;
    for (qsizetype at = argument.indexOf(u'@', 1); at > 0 && at + 1 < argument.size();
         at = argument.indexOf(u'@', at + 1)) {
        const QString path = argument.left(at);
        const bool ini = path.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive);
        const bool file = QFileInfo(path).isFile();
        if (ini && file && configuration < 0)
            configuration = at;
        if (file && existing < 0)
            existing = at;
        if (ini && named < 0)
            named = at;
    }
    const qsizetype at = configuration >= 0 ? configuration
                         : existing >= 0    ? existing
                         : named >= 0       ? named
                                            : argument.indexOf(u'@', 1);
    if (at <= 0 || at + 1 == argument.size())
        return {argument, {}};
    return {argument.left(at), argument.mid(at + 1)};
}

namespace {

// The bytes of a file in a revision, refused when they hold a merge conflict.
Result<QByteArray> StoredBytes(const QString& path, const QString& revision) {
    Result<Located> located = Locate(path);
    if (!located)
        return located.failure();
    git_repository* repository = located->repository.get();
    git_object* object = nullptr;
    const QByteArray revisionText = revision.toUtf8();
    if (git_revparse_single(&object, repository, revisionText.constData()) < 0)
        return Failure{NoSuchVersionText(path, revision)};
    const Object owned(object);
    git_object* peeled = nullptr;
    if (git_object_peel(&peeled, object, GIT_OBJECT_COMMIT) < 0)
        return Failure{NoSuchVersionText(path, revision)};
    const Commit commit(reinterpret_cast<git_commit*>(peeled));
    const std::optional<git_oid> id = EntryId(commit.get(), located->path);
    if (!id)
        return Failure{QStringLiteral("%1: version %2 holds no such file").arg(path, revision),
                       ENOENT};
    Result<QByteArray> bytes = BlobBytes(repository, *id);
    if (bytes)
        if (const Result<> whole = RefuseMergeConflict(path + u'@' + revision, *bytes); !whole)
            return whole.failure();
    return bytes;
}

} // namespace

Result<QByteArray> FileBytesAt(const QString& path, const QString& revision) {
    Result<QByteArray> bytes = StoredBytes(path, revision);
    if (bytes)
        if (const Result<> one =
                RefuseRepeatedKeys(path + u'@' + revision, IniFile::FromBytes(*bytes));
            !one)
            return one.failure();
    return bytes;
}

Result<Configuration> ReadConfigurationVersion(const QString& argument,
                                               std::vector<ReadIssue>* issues) {
    const FileVersion version = SplitFileVersion(argument);
    if (version.revision.isEmpty()) {
        const Result<IniFile> file = ReadConfigurationIni(version.path);
        if (!file)
            return file.failure();
        if (issues)
            *issues = ConfigReadIssues(*file, TimeNotation::FromSystem());
        return ReadFile(*file);
    }
    return ReadConfigurationAt(argument, version.path, version.revision, issues);
}

Result<Configuration> ReadConfigurationAt(const QString& argument, const QString& path,
                                          const QString& revision, std::vector<ReadIssue>* issues) {
    const Result<QByteArray> bytes = StoredBytes(path, revision);
    // A conflict's refusal names the version itself.
    if (!bytes && bytes.code() == EINVAL)
        return bytes.failure();
    if (!bytes)
        return Failure{QStringLiteral("Cannot read %1: %2").arg(argument, bytes.message()),
                       bytes.code()};
    // Read once, for the check and for the configuration.
    const IniFile file = IniFile::FromBytes(*bytes);
    if (const Result<> one = RefuseRepeatedKeys(path + u'@' + revision, file); !one)
        return one.failure();
    if (!HoldsConfiguration(file))
        return Failure{argument + QStringLiteral(" is not a QN520 configuration file"), EINVAL};
    if (issues)
        *issues = ConfigReadIssues(file, TimeNotation::FromSystem());
    return ReadFile(file);
}

} // namespace qn520
