#pragma once
#include <QObject>

class QSocketNotifier;

// Ctrl-C and SIGTERM as a Qt signal, so that a command ends on the event loop: its socket
// closed, nothing left half-sent.
class Interrupts : public QObject {
    Q_OBJECT
public:
    // Catches SIGINT and SIGTERM from the first call on.
    static Interrupts& Instance();
    bool Raised() const { return raised; }
    // The signal that was caught, once Raised().
    int Signal() const { return signal; }
    // Waits, outside the event loop, until `fd` has something to read (true) or an interrupt
    // arrives (false, and Raised() from then on).
    bool WaitForInput(int fd);

signals:
    void Interrupted();

private:
    Interrupts();
    void Take();

    QSocketNotifier* notifier = nullptr;
    bool raised = false;
    int signal = 0;
};
