#pragma once

#include <QObject>
#include <QWidget>
#include <QtGlobal>

// A control of a window by its object name; a missing one ends the test at once, naming it.
template <class T = QWidget> T* FindControl(const QObject* parent, const char* name) {
    auto* control = parent->findChild<T*>(name);
    if (!control)
        qFatal("no control %s", name);
    return control;
}
