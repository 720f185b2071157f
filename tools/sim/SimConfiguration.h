#pragma once

#include "model/Configuration.h"

namespace qn520::sim {

// Everything the simulated controller holds: its site settings, its zone lamps and its device
// table. A load from the controller reads it; a send to the controller replaces it. A
// controller never programmed holds Configuration::Blank().
using SimConfiguration = Configuration;

// A small site as a technician would find it: a few dozen devices in rooms, bathrooms,
// corridors and doors, with capcodes, types, flags, dome lights and zone marks; eight named
// zone lamps; general settings away from the start values so that each one shows.
SimConfiguration SampleSite();

} // namespace qn520::sim
