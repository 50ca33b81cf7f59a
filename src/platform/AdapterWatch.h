#pragma once
#include "platform/StringTable.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <memory>

class DatagramTransport;
class QSocketNotifier;
class QTimer;

// Follows the adapter a socket is held to as a cable in a technician's hand moves: a radio
// cabled straight to the PC drops the link while it is powered off, and a network manager may
// take the address away with the carrier and put it back (or another one) when it returns.
// None of that ends anything; only the interface's going (a USB adapter pulled out) does.
//
// The kernel announces changes on a routing socket, read through the event loop; what an
// announcement says is never taken on trust: each one about the interface only makes the
// watch ask the kernel where things stand.
class AdapterWatch : public QObject {
    Q_OBJECT
public:
    enum class State {
        Ready,     // link up, with an IPv4 address
        NoLink,    // no carrier, or switched off
        NoAddress, // link up, no IPv4 address
        Gone,      // the interface no longer exists
    };
    Q_ENUM(State)

    // Watches the interface `interfaceIndex`, held at `address` (host byte order; 0: none yet).
    // Where things stand is asked at once.
    AdapterWatch(int interfaceIndex, quint32 address);
    ~AdapterWatch() override;

    // A watch of the adapter the open transport is held to; null when it is held to none.
    static std::unique_ptr<AdapterWatch> Of(const DatagramTransport& transport);

    State Current() const { return state; }
    // While Ready: the address it was held at if the interface still has it, else the
    // interface's first; 0 otherwise.
    quint32 Address() const { return readyAddress; }
    int InterfaceIndex() const { return interfaceIndex; }

    // Whether `length` bytes read from the routing socket hold an announcement about the
    // interface `interfaceIndex` (0: any). Reads nothing past a message's stated length, and
    // nothing of a message whose stated length does not cover its header and payload.
    static bool Concerns(const char* data, size_t length, int interfaceIndex);

signals:
    // The state or the ready address changed. Nothing follows Gone.
    void Changed(AdapterWatch::State state);

private:
    void Read();
    // Asks the kernel for the interface's link and addresses; emits Changed when they moved.
    void Check();

    const int interfaceIndex;
    const quint32 heldAddress;
    State state = State::Ready;
    quint32 readyAddress = 0;
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
};

// Tells when any adapter's link or IPv4 addresses changed, for a list of adapters to be read
// again: once for a burst of announcements, as a cable plugged in brings several at once.
class AdapterChanges : public QObject {
    Q_OBJECT
public:
    AdapterChanges();
    ~AdapterChanges() override;

signals:
    void Changed();

private:
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QTimer* settle = nullptr;
};

// A service's transport held to its adapter through the adapter's comings and goings: while
// the link or the address is away the service waits (sends nothing); when both are back on the
// same address the transport stays as it is, on another address it is opened again there.
class AdapterHold : public QObject {
    Q_OBJECT
public:
    // Follows the adapter `transport` is held to, if any; Changed and Gone from now on.
    void Follow(DatagramTransport& transport);
    void Release();
    // The link or the address is away: nothing can be sent.
    bool Waiting() const { return waiting; }
    // The adapter's name, as the user is told about it.
    const QString& Name() const { return name; }
    // A send on the transport failed although the adapter is ready: the socket may no longer
    // be fit to send (its address went and came back meanwhile), so it is opened anew.
    void SendFailed();

signals:
    // The service waits for the link or the address (`state`), or may send again (Ready;
    // `newAddress` dotted when the transport was opened on another address). Once each way.
    void Changed(AdapterWatch::State state, const QString& newAddress);
    // The interface is gone.
    void Gone();

private:
    void OnWatch(AdapterWatch::State state);

    DatagramTransport* transport = nullptr;
    std::unique_ptr<AdapterWatch> watch;
    QString name;
    bool waiting = false;
};

// What the user is told about the adapter `name`: waiting for it in `state`, its return (with
// `address` dotted when it came back with another one), or its going.
QString AdapterStateText(AdapterWatch::State state, const QString& name, const QString& newAddress,
                         UiLanguage language);
