#include "config/ManagementServer.h"

#include "config/AddressPlan.h"

#include <QStringList>

#include <algorithm>

namespace {

bool IsLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Labels of 1 to 63 letters, digits and inner hyphens, 253 characters in all (RFC 1123).
// The last label may not be all digits: "10.0.0" or "300.1.1.1" is a mistyped address, not
// a name.
bool IsHostName(QStringView text)
{
    if (text.isEmpty() || text.size() > 253)
        return false;
    const QList<QStringView> labels = text.split(u'.');
    for (const QStringView label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label) {
            if (!IsLetterOrDigit(c) && c != u'-')
                return false;
        }
    }
    const QStringView last = labels.constLast();
    return std::any_of(last.begin(), last.end(), [](QChar c) { return c < u'0' || c > u'9'; });
}

} // namespace

std::optional<QString> ManagementServer(QStringView text)
{
    if (const std::optional<QString> address = DottedAddress(text))
        return address;
    if (IsHostName(text))
        return text.toString();
    return std::nullopt;
}
