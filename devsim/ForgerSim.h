#pragma once
#include "Simulator.h"

// The hostile side of a segment: a host that answers for devices that do not exist. Each
// forged MAC is fresh unless told otherwise, and none of them answers anything afterwards (an API request to one
// finds no device), as a looping bridge, a faulty radio or a forger would show them:
//   --forge K                K discovery replies from fresh MACs after every probe;
//   --forge-rate R           R a second, from the first probe on, to the last prober;
//   --forge-inited K         K "Tolverin inited" replies from fresh MACs after every init;
//   --forge-inited-rate R    R a second, from the first init on, to the last sender of one.
//   --forge-refuse K, --forge-refuse-rate R   likewise, "Tolverin refuse" replies;
//   --forge-pool N           the MACs taken in turn from N made once, not fresh;
//   --forge-repeat N         each MAC's reply sent N times in a row.
// The real devices of the devices file answer as ever.
extern const ServiceFactory kForgerService;
