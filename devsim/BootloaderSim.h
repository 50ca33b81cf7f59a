#pragma once
#include "Simulator.h"

// The bootloader of every simulated device: answers "Tolverin init" with "Tolverin inited"
// (or "Tolverin refuse" on a wrong password) and a "Tolverin cmd" addressed to the device's
// MAC with "Tolverin success"; can be told to answer with a malformed or foreign reply.
extern const ServiceFactory kBootloaderService;
