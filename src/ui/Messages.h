#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace qn520 {

// The application's name, which is also the caption of every message box it shows.
inline constexpr char kAppTitle[] = "QN520";

enum class MessageKind { Plain, Error, Question };

// Every message box of the tool goes through here. A hook, when set, receives the kind and
// text instead of a modal box being shown (tests capture the texts this way); an empty hook
// brings the boxes back.
using MessageHook = std::function<void(MessageKind, const QString&)>;
void SetMessageHook(MessageHook hook);
// While a message hook is set, a question gets this answer (No when it is empty).
using AnswerHook = std::function<bool(const QString&)>;
void SetAnswerHook(AnswerHook hook);

// A plain message: caption "QN520", the text, an OK button.
void ShowMessage(QWidget* parent, const QString& text);
// The error box: caption "QN520", error icon, the text, an OK button.
void ShowError(QWidget* parent, const QString& text);

// A question: caption "QN520", the text, Yes and No buttons with No the default. True for Yes.
bool AskYesNo(QWidget* parent, const QString& text);

// What to do with unsaved changes before they would be thrown away.
enum class SaveAnswer { Save, Discard, Cancel };
// A hook that answers the question about unsaved changes instead of the box (tests); without
// it, a message hook receives the question and the answer is Cancel.
using SaveAnswerHook = std::function<SaveAnswer(const QString&)>;
void SetSaveAnswerHook(SaveAnswerHook hook);
// The question before unsaved changes would be lost: caption "QN520", the text, Save, Discard
// and Cancel buttons with Save the default; Esc is Cancel.
SaveAnswer AskSaveChanges(QWidget* parent, const QString& text);

// Runs one event handler. An error that escapes it ends only that action: its message is
// shown in the error box (an unknown error with an empty message) and the program goes on.
void RunGuarded(QWidget* parent, const std::function<void()>& handler);

} // namespace qn520
