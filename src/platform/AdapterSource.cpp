/*
 * Turns the system's network interfaces into the list of wired adapters a user can choose from.
 * Enumerate reads the IPv4 addresses first, then walks the interface names and fills one record
 * for each, whatever its kind, from sysfs, udev and the driver. ListAdapters filters those records
 * and makes one entry per address, so an interface without an IPv4 address has a record but no
 * entry. An attribute that cannot be read leaves its field empty or zero and does not stop the
 * enumeration.
 */
#include "platform/AdapterSource.h"

#include "platform/DatagramTransport.h"
#include "platform/InterfaceAddresses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <libudev.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Sysfs ends its values with a newline, so without the trim the comparison with "up" would fail. A
// missing attribute reads as empty: type 0, not up, no hardware address.
QByteArray readSysfs(const QString& interfaceName, const char* attribute)
{
    QFile file(QStringLiteral("/sys/class/net/%1/%2").arg(interfaceName, QLatin1String(attribute)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().trimmed();
}

QString udevModel(const QByteArray& interfaceName)
{
    QString model;
    udev* context = udev_new();
    if (!context)
        return model;
    if (udev_device* device = udev_device_new_from_subsystem_sysname(context, "net", interfaceName.constData())) {
        // The hardware database's name is tried before the one the device reports; an empty value
        // counts as none.
        for (const char* key : {"ID_MODEL_FROM_DATABASE", "ID_MODEL"}) {
            if (const char* value = udev_device_get_property_value(device, key); value && *value) {
                // The value belongs to the device, so it is copied before the unref below.
                model = QString::fromUtf8(value);
                break;
            }
        }
        udev_device_unref(device);
    }
    udev_unref(context);
    return model;
}

// The driver's own name, which for virtual links is their kind ("veth", "bridge", ...).
QString ethtoolDriver(const QByteArray& interfaceName)
{
    // The socket only gives the ioctl something to act on; no datagram passes through it.
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return {};
    ethtool_drvinfo info{};
    info.cmd = ETHTOOL_GDRVINFO;
    ifreq request{};
    // At most 15 characters are copied, so the last byte of the zeroed field still ends the name.
    std::strncpy(request.ifr_name, interfaceName.constData(), IFNAMSIZ - 1);
    request.ifr_data = reinterpret_cast<char*>(&info);
    const bool ok = ::ioctl(probe, SIOCETHTOOL, &request) == 0;
    ::close(probe);
    return ok ? QString::fromUtf8(info.driver) : QString();
}

QString describe(const QString& name)
{
    const QByteArray raw = name.toUtf8();
    if (QString model = udevModel(raw); !model.isEmpty())
        return model;
    // The link's target ends in the driver's name: a target ending in "drivers/e1000e" gives
    // "e1000e". Virtual links usually have no device directory and fall through to ethtool.
    const QFileInfo driver(QStringLiteral("/sys/class/net/%1/device/driver").arg(name));
    if (driver.isSymLink())
        return QFileInfo(driver.symLinkTarget()).fileName();
    return ethtoolDriver(raw);
}

} // namespace

bool SystemAdapterSource::InitSockets()
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    ::close(probe);
    return true;
}

bool SystemAdapterSource::Enumerate(std::vector<AdapterRecord>* adapters)
{
    std::vector<InterfaceAddress> addresses;
    if (!ReadInterfaceAddresses(&addresses)) {
        diagnostics.Write("GetAdaptersAddresses() failed with error code " + QByteArray::number(errno) + '\n');
        return false;
    }
    struct if_nameindex* names = ::if_nameindex();
    // The array ends with an entry whose index is 0.
    for (struct if_nameindex* entry = names; entry && entry->if_index != 0; ++entry) {
        AdapterRecord record;
        record.interfaceIndex = int(entry->if_index);
        record.friendlyName = QString::fromUtf8(entry->if_name);
        record.hardwareType = readSysfs(record.friendlyName, "type").toInt();
        record.wireless = QDir(QStringLiteral("/sys/class/net/%1/wireless").arg(record.friendlyName)).exists()
                          || QDir(QStringLiteral("/sys/class/net/%1/phy80211").arg(record.friendlyName)).exists();
        record.operationalUp = readSysfs(record.friendlyName, "operstate") == "up";
        record.hardwareAddress = QByteArray::fromHex(readSysfs(record.friendlyName, "address").replace(':', ""));
        record.description = describe(record.friendlyName);
        for (const InterfaceAddress& address : addresses) {
            if (address.interfaceIndex != int(entry->if_index))
                continue;
            sockaddr_in ipv4{};
            ipv4.sin_family = AF_INET;
            // The addresses read above are in host byte order, while a sockaddr_in holds network
            // order; AddressToText turns them back.
            ipv4.sin_addr.s_addr = htonl(address.address);
            record.ipv4Addresses.push_back(ipv4);
        }
        adapters->push_back(std::move(record));
    }
    if (names)
        ::if_freenameindex(names);
    return true;
}

namespace {

// What the system's address-to-text conversion refuses: no address, a short one, another family.
bool AddressToText(const sockaddr_in& address, int length, QString* text)
{
    if (length < int(sizeof(sockaddr_in)) || address.sin_family != AF_INET) {
        // ListAdapters puts errno in its diagnostic, so a refusal has to set it.
        errno = EINVAL;
        return false;
    }
    *text = Ipv4Text(ntohl(address.sin_addr.s_addr));
    return true;
}

// The first six bytes of the hardware address, as the tool puts it in datagrams: a shorter
// one is padded with zeros.
MacAddress AdapterMac(const AdapterRecord& adapter)
{
    return MacAddress::FromBytes(adapter.hardwareAddress.leftJustified(MacAddress::size(), '\0').constData());
}

} // namespace

std::vector<Adapter> ListAdapters(AdapterSource& source, Diagnostics& diagnostics)
{
    std::vector<AdapterRecord> records;
    std::vector<Adapter> adapters;
    if (!source.Enumerate(&records))
        return adapters;
    for (const AdapterRecord& record : records) {
        // Wireless interfaces commonly report the Ethernet type too, hence the separate test.
        // Bridges and veth links also report it and stay in the list when up.
        if (record.hardwareType != ARPHRD_ETHER || record.wireless || !record.operationalUp)
            continue;
        for (const sockaddr_in& address : record.ipv4Addresses) {
            Adapter adapter{record.interfaceIndex, {}, record.friendlyName, record.description, AdapterMac(record)};
            if (!AddressToText(address, sizeof address, &adapter.address))
                diagnostics.Write("WSAAddressToString() failed with error code " + QByteArray::number(errno) + '\n');
            adapters.push_back(std::move(adapter));
        }
    }
    return adapters;
}
