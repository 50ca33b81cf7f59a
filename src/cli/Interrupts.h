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

signals:
    void Interrupted();

private:
    Interrupts();
    void Take();

    QSocketNotifier* notifier = nullptr;
    bool raised = false;
};
