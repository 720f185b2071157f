#include "Descriptors.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qn520::cli {

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    static_cast<void>(::setrlimit(RLIMIT_NOFILE, &limit));
}

bool DescriptorReserve::Take(int count) {
    const std::size_t before = held_.size();
    for (int i = 0; i < count; ++i) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Release(int(held_.size() - before));
            return false;
        }
        held_.push_back(fd);
    }
    return true;
}

void DescriptorReserve::Release(int count) {
    const std::size_t n = count < 0 ? held_.size() : std::min(held_.size(), std::size_t(count));
    for (std::size_t i = 0; i < n; ++i) {
        ::close(held_.back());
        held_.pop_back();
    }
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
