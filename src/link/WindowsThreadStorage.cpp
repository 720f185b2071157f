// Every Windows program that links the link library compiles this file into itself (the
// library hands it on as an interface source), so it is in place before the program's main
// function runs and before any regular expression is matched.
#include <QByteArray>
#include <QtGlobal>

namespace {

// When a thread ends, MinGW-w64's runtime frees the thread's thread_local objects before it
// runs their destructors (the emulated thread storage and the list of destructors are two
// winpthreads keys, destroyed in the order they were made). Qt keeps the stack of its
// JIT-compiled regular expressions in such an object, so a worker thread that matched one (a
// transfer's port name) faults as it ends; the fault leaves winpthreads' key lock taken, and
// the program then hangs in its exit, after its window has closed. Without the JIT, Qt never
// makes that object; the patterns matched here are short.
[[maybe_unused]] const bool kRegexJitOff = qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));

} // namespace
