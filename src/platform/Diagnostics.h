#pragma once
#include <QByteArray>

// Where diagnostics go that the windowed program shows nowhere (a device reply that could
// not be read, an adapter enumeration that failed): the standard error stream, or a test's
// recorder.
class Diagnostics {
public:
    virtual ~Diagnostics() = default;
    // `text` as it is to appear, its line end included.
    virtual void Write(const QByteArray& text) = 0;
};

class StderrDiagnostics : public Diagnostics {
public:
    void Write(const QByteArray& text) override;
};
