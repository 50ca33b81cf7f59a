#pragma once
#include <QString>
#include <QStringView>

#include <optional>

// A remote management server as the command line and an address plan take one: a dotted IPv4
// address (written back plainly) or a host name of letters, digits, hyphens and dots; none
// for any other text. The Config Network dialog sends whatever is typed; what comes from a
// file or a script is checked, so that a stray word does not go out as a server.
std::optional<QString> ManagementServer(QStringView text);
