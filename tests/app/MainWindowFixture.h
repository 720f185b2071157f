#pragma once

#include "app/QN520Main.h"
#include "ui/Zone.h"

#include <QTest>

#include <memory>

namespace qn520::test {

// Makes the main window and its Zone Lamps dialog as the program makes them, and shows the
// window; false when it was not exposed.
inline bool OpenMainWindow(std::unique_ptr<TQN520Frm>& frm, std::unique_ptr<TZonesFrm>& zonesFrm) {
    frm = std::make_unique<TQN520Frm>();
    zonesFrm = std::make_unique<TZonesFrm>(frm->zoneLampList(), frm.get());
    frm->setZonesFrm(zonesFrm.get());
    frm->show();
    return QTest::qWaitForWindowExposed(frm.get());
}

// Destroys them, the dialog first.
inline void CloseMainWindow(std::unique_ptr<TQN520Frm>& frm, std::unique_ptr<TZonesFrm>& zonesFrm) {
    zonesFrm.reset();
    frm.reset();
}

} // namespace qn520::test
