#pragma once
#include "Simulator.h"

// The management service of every simulated device: answers the discovery probe and the
// device API requests addressed to the device's MAC, from that MAC, to the requester's
// address and port, with the request's sequence number.
//
// Members of a device in the devices file (all but "mac" optional):
//   "mac"       "00:11:22:33:44:55"
//   "ip", "netmask"       IPv4 texts of the discovery reply (0.0.0.0, 255.255.255.0)
//   "user", "password"    what the login digest is checked against ("admin", "")
//   "build", "version"    the info reply (build tag + version + "-r1024", "2.4.1")
//   "profile"   request path without its token parameter -> reply body: a JSON file's
//               name or an inline object. The status and get paths are answered from
//               here; a profile entry also stands in for the built-in info, login,
//               logout or dev/set answer
//   "faults"    names as for --fault; "discoveryLength": 26 to 34 bytes
//   "dropReplies"  [k, ...]: the replies to the device's k-th API requests (counted from 1)
//               are lost; the device still acts on those requests
//   "silentAfterSet"  seconds: after acting on a dev/set the device hears nothing, the
//               dev/set's reply and discovery probes included, for that long, as a radio
//               restarting its network after new settings
//   "powerUpAfter"  seconds: the device hears nothing for that long after the simulator
//               starts, as a radio powered up late
// A first login request, however often it comes, gets a fresh challenge, and the one before
// stops counting: a digest over it is denied. Every dev/set received, a copy of one sent
// again included, is applied.
// --loss, --delay, --jitter, --duplicate and --reorder play the radio link between the tool and
// every device (see their help).
// Every settings text received with dev/set is printed as a line {"set":{"mac","body"}}, every
// reply lost (here or by --drop-rate) as {"dropped":{"mac","request"}}.
extern const ServiceFactory kManagementService;
