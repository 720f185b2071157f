/*
 * Shows modal boxes, or hands their text to a replaceable hook, and turns exceptions from event
 * handlers into error messages. The three hooks are process-wide state behind accessor functions.
 * Each call looks them up anew, so a hook set or cleared takes effect from the next message on.
 * RunGuarded reports through ShowError, so a caught exception reaches the message hook too when
 * one is set.
 */
#include "Messages.h"

#include <QMessageBox>

#include <exception>

namespace qn520 {
namespace {

// A function-local static is built on first use, so the hook exists even for a call made while
// other static objects are still being set up.
MessageHook& Hook() {
    static MessageHook hook;
    return hook;
}

AnswerHook& Answer() {
    static AnswerHook hook;
    return hook;
}

SaveAnswerHook& SaveHook() {
    static SaveAnswerHook hook;
    return hook;
}

void Show(QWidget* parent, MessageKind kind, const QString& text) {
    if (Hook()) {
        Hook()(kind, text);
        return;
    }
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QString::fromLatin1(kAppTitle), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

void SetMessageHook(MessageHook hook) {
    Hook() = std::move(hook);
}

void SetAnswerHook(AnswerHook hook) {
    Answer() = std::move(hook);
}

bool AskYesNo(QWidget* parent, const QString& text) {
    if (Hook()) {
        Hook()(MessageKind::Question, text);
        // An empty AnswerHook stops the expression at its first half; calling it would throw
        // std::bad_function_call.
        return Answer() && Answer()(text);
    }
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kAppTitle), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    // Anything but Yes counts as No, also closing the box without pressing a button.
    return box.exec() == QMessageBox::Yes;
}

void SetSaveAnswerHook(SaveAnswerHook hook) {
    SaveHook() = std::move(hook);
}

SaveAnswer AskSaveChanges(QWidget* parent, const QString& text) {
    // A save answer hook takes the question itself; a message hook alone records it and
    // cancels.
    if (SaveHook())
        return SaveHook()(text);
    if (Hook()) {
        Hook()(MessageKind::Question, text);
        return SaveAnswer::Cancel;
    }
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppTitle), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveAnswer::Save;
    case QMessageBox::Discard:
        return SaveAnswer::Discard;
    default:
        return SaveAnswer::Cancel;
    }
}

void ShowMessage(QWidget* parent, const QString& text) {
    Show(parent, MessageKind::Plain, text);
}

void ShowError(QWidget* parent, const QString& text) {
    Show(parent, MessageKind::Error, text);
}

void RunGuarded(QWidget* parent, const std::function<void()>& handler) {
    // Qt does not support exceptions that pass through its event loop, so what the handler throws
    // has to be caught here.
    try {
        handler();
    } catch (const std::exception& e) {
        ShowError(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        ShowError(parent, QString());
    }
}

} // namespace qn520
