#pragma once
#include "Simulator.h"

// The management service of every simulated device: answers the discovery probe and the
// device API requests addressed to the device's MAC.
extern const ServiceFactory kManagementService;
