#pragma once
#include <QString>
#include <QStringView>
#include <QtEndian>
#include <QtGlobal>

#include <array>
#include <compare>
#include <cstring>
#include <functional>
#include <optional>

// A hardware address: six bytes in wire order. Ordered byte by byte, which is also the
// order of their texts, so a map by address lists devices as a map by text would.
class MacAddress {
public:
    constexpr MacAddress() = default;
    constexpr MacAddress(quint8 b0, quint8 b1, quint8 b2, quint8 b3, quint8 b4, quint8 b5)
        : bytes{b0, b1, b2, b3, b4, b5}
    {
    }
    // The six bytes at `data`, as they stand in a datagram.
    static MacAddress FromBytes(const void* data)
    {
        MacAddress mac;
        std::memcpy(mac.bytes.data(), data, mac.bytes.size());
        return mac;
    }
    // "00:11:22:aa:bb:cc", "00-11-22-aa-bb-cc" or "0011.22aa.bbcc", in either case; nothing else.
    static std::optional<MacAddress> Parse(QStringView text);
    static constexpr MacAddress Broadcast() { return {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}; }

    // "00:11:22:aa:bb:cc", lower case.
    QString Text() const;
    const quint8* data() const { return bytes.data(); }
    static constexpr int size() { return 6; }
    quint8 operator[](int index) const { return bytes[size_t(index)]; }
    bool IsZero() const { return *this == MacAddress(); }

    // As one number, most significant byte first: the byte-by-byte order without a call to
    // compare memory, which every map lookup by address made.
    friend std::strong_ordering operator<=>(const MacAddress& a, const MacAddress& b)
    {
        return a.Value() <=> b.Value();
    }
    friend bool operator==(const MacAddress& a, const MacAddress& b) { return a.Value() == b.Value(); }

private:
    // Two loads and a byte swap; byte by byte it was the larger part of every map lookup.
    quint64 Value() const
    {
        quint64 value = 0;
        std::memcpy(&value, bytes.data(), bytes.size());
        return qFromBigEndian(value) >> 16;
    }

    std::array<quint8, 6> bytes{};
};

template <> struct std::hash<MacAddress> {
    size_t operator()(const MacAddress& mac) const noexcept
    {
        quint64 value = 0;
        std::memcpy(&value, mac.data(), MacAddress::size());
        return std::hash<quint64>()(value);
    }
};
