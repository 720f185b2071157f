/*
 * Raises the soft limit on open files and counts what is left of it, from which RunSideBySide
 * decides how many ports may start.
 */
#include "Descriptors.h"

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qn520::cli {

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    // A failure changes nothing: FreeDescriptors reads the limit then in force.
    static_cast<void>(::setrlimit(RLIMIT_NOFILE, &limit));
}

std::optional<int> FreeDescriptors() {
    rlimit limit{};
    // Without a finite limit there is no count, and RunSideBySide refuses no port.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    // The cap bounds the loop, which makes one system call per number: a limit of 1024 with 5 open
    // gives 1019.
    const int most = int(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    int open = 0;
    for (int fd = 0; fd < most; ++fd)
        if (::fcntl(fd, F_GETFD) != -1)
            ++open;
    return most - open;
}

QString TooManyOpenFilesText() {
    rlimit limit{};
    const QString most = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                             ? QStringLiteral(" (%1)").arg(qulonglong(limit.rlim_cur))
                             : QString();
    return QStringLiteral("Not opened: the ports before it take all the files this program may "
                          "have open%1; give fewer ports at once, or raise the limit "
                          "(ulimit -n)")
        .arg(most);
}

} // namespace qn520::cli
