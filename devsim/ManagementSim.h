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
//   "loseRequests"  [k, ...]: the device's k-th API requests (counted from 1, those lost
//               included) are lost on their way to it: it never acts on them
//   "silentAfterSet"  seconds: after acting on a dev/set the device hears nothing, the
//               dev/set's reply and discovery probes included, for that long, as a radio
//               restarting its network after new settings
//   "restartAfterSet"  seconds: the device answers a dev/set, then hears nothing, discovery
//               probes and requests included, for that long, as a radio that confirms new
//               settings before it restarts its network; not with "silentAfterSet"
//   "applyAfter"  seconds: the device answers a dev/set at once but applies it that much
//               later; its reads show the values before until then
//   "ignore"    ["ip", "netmask", "txpower", "bandwidth", "gateway", "dns", "remote",
//               "distance"], any of them: settings the device answers but never applies
//   "powerUpAfter"  seconds: the device hears nothing for that long after the simulator
//               starts, as a radio powered up late
// The seconds may have fractions and run to a day at most.
// A first login request, however often it comes, gets a fresh challenge, and the one before
// stops counting: a digest over it is denied. Every dev/set the device acts on, a copy of one
// sent again included, is applied: it takes net.bridge.ip and .netmask as its address and
// netmask (IPv4 texts; it drops anything else), wlan.radio[0].txpower and .bandwidth as its
// power and channel width (each value as given), and takes in the rest (gateway, dns,
// sys.management.remote, distance) unseen.
// From then on its reads show what it applied: ip and netmask in the result of
// dev/get?path=net.bridge and in status[0] of dev/status?name=net.bridge, power and width in
// status[0] of dev/status?name=wlan.status, patched into the profile's bodies (a read whose
// values it never changed keeps the profile's bytes). The discovery reply announces its
// current address and netmask, and its replies leave from that address; once it took an
// address or netmask that puts the sender outside its subnet, it has no route back and
// answers by limited broadcast.
// --loss, --delay, --jitter, --duplicate and --reorder play the radio link between the tool and
// every device (see their help).
// Every settings text received with dev/set is printed as a line {"set":{"mac","body"}}, every
// application as {"applied":{"mac","count","ip"}} (the device's applications since the start,
// its address after this one), every reply lost (here or by --drop-rate) as
// {"dropped":{"mac","request"}}.
extern const ServiceFactory kManagementService;
