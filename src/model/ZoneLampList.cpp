#include "ZoneLampList.h"

namespace qn520 {

ZoneLampList ZoneLampList::Defaults() {
    ZoneLampList list;
    list.AppendDefaults();
    return list;
}

void ZoneLampList::AppendDefaults() {
    for (int i = 0; i < kZoneLampCount; ++i)
        entries_.append(QStringLiteral("Zone%1=000").arg(i));
}

QString ZoneLampList::NamePart(const QString& entry) {
    const auto eq = entry.indexOf(u'=');
    return eq < 0 ? entry : entry.left(eq);
}

QString ZoneLampList::ValuePart(const QString& entry) {
    const auto eq = entry.indexOf(u'=');
    return eq < 0 ? QString() : entry.mid(eq + 1);
}

} // namespace qn520
