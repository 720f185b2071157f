/*
 * Starts from zeroed tables, then adds default zone lamps and initialised slots.
 */
#include "Configuration.h"

namespace qn520 {

Configuration Configuration::Blank() {
    Configuration config;
    config.zones = ZoneLampList::Defaults();
    config.devices.Initialise();
    return config;
}

} // namespace qn520
