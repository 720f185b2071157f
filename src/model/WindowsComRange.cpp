#include "SiteSettings.h"

namespace qn520 {

// COM n is the system's own COMn, which Windows numbers up to COM256 (USB adapters are often
// given numbers past 32).
int SiteSettings::ComMax() {
    return 256;
}

} // namespace qn520
