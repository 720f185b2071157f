#pragma once

namespace qn520::cli {

// The exit statuses of qn520-cli. Where several ports end differently, the highest wins.
enum class ExitStatus {
    Success = 0,     // done, or no differences
    Differences = 1, // a comparison found differences; a scan found no controller
    Usage = 2,       // the command line cannot be used
    Transfer = 3,    // a transfer failed or was interrupted
    File = 4,        // a file cannot be read or written (also: a book's file holds changes
                     // not committed, or git's index of the book is locked)
};

inline ExitStatus Worse(ExitStatus a, ExitStatus b) {
    return int(a) >= int(b) ? a : b;
}

} // namespace qn520::cli
