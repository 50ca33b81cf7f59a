#pragma once
#include "api/DevInfo.h"

#include <QByteArray>

#include <vector>

// The devices of a run as Prometheus metrics in its text format, for node_exporter's textfile
// collector. Only a device whose session finished gets series, so made-up or silent MACs on the
// segment cannot multiply them; every record counts towards halvane_scan_devices by status.
// A device heard on several adapters has an info series for each and its readings once, from
// the first of its records in `devices` that finished. Label values are the export's values:
// status and role as stable tokens, device texts with their control characters and
// bidirectional overrides escaped as for a terminal, then escaped as the format says.
QByteArray MetricsText(const std::vector<const devInfo*>& devices, double scanSeconds);
