#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// Drives a modal dialog from inside its own event loop: once a modal dialog is up, act runs on
// it. A dialog that act leaves open is rejected, and a dialog that never comes fails the wait,
// so a test cannot hang on a modal loop.
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QDialog*)> act) : act_(std::move(act)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        clock_.start();
        timer_.start();
    }
    bool ran() const { return ran_; }
    QString title() const { return title_; }

private:
    void Poll() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog != previous_) {
            timer_.stop();
            ran_ = true;
            title_ = dialog->windowTitle();
            act_(dialog);
            if (dialog->isVisible())
                dialog->reject();
        } else if (clock_.elapsed() > 5000) {
            timer_.stop();
        }
    }

    std::function<void(QDialog*)> act_;
    QTimer timer_;
    QElapsedTimer clock_;
    QWidget* previous_ = QApplication::activeModalWidget();
    bool ran_ = false;
    QString title_;
};
