#include "SiteSettings.h"

namespace qn520 {

// COM n is the n-th serial device found; 32 are more than a machine has.
int SiteSettings::ComMax() {
    return 32;
}

} // namespace qn520
