/*
 * Decodes each argv entry, argv[0] included, from the locale's 8-bit encoding into a QString.
 */
#include "CommandLineArguments.h"

namespace qn520 {

QStringList CommandLineArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace qn520
