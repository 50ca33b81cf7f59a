#pragma once

// What came of opening a service's socket at its Start: `error` is the system's error number
// when it could not be opened.
struct SocketStart {
    bool opened = true;
    int error = 0;
};
