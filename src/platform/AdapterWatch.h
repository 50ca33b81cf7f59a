#pragma once
#include "platform/StringTable.h"

#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <memory>

class DatagramTransport;
class QSocketNotifier;

// Tells when the adapter a socket is held to can no longer carry it: its address was taken
// away, the interface went, or its link stayed down for longer than kLinkDownGraceMs. The
// kernel says so on a routing socket, read through the event loop. A failed send proves none
// of this (the queue may be full, the link may come back a moment later), so it is not asked.
class AdapterWatch : public QObject {
    Q_OBJECT
public:
    // A cable pulled and plugged back in, or a switch port that restarts, is not a lost adapter.
    static constexpr int kLinkDownGraceMs = 3000;

    // Watches the interface `interfaceIndex` and its address `address` (host byte order),
    // starting on the next turn of the event loop.
    AdapterWatch(int interfaceIndex, quint32 address);
    ~AdapterWatch() override;

    // A watch of the adapter the open transport is held to; null when it is held to none.
    static std::unique_ptr<AdapterWatch> Of(const DatagramTransport& transport);

signals:
    // Once at most.
    void Lost();

private:
    // Reads what the kernel announced.
    void Read();
    // Asks where things stand: whether the address is still there and the link up. At the
    // start, and when announcements were lost because the socket's buffer ran over.
    void Check();
    void LinkChanged(unsigned flags);
    void Lose();

    const int interfaceIndex;
    const quint32 address;
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QTimer linkDown;
    bool lost = false;
};

// What the user is told when a page's or a command's adapter was lost.
QString AdapterLostText(UiLanguage language);
