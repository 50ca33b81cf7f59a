#pragma once
#include "platform/StringTable.h"

#include <QFrame>

#include <array>

class QLineEdit;

// An IPv4 address field of four octets, keyed like the classic address control: typing "."
// or a third digit moves to the next octet, Backspace and the arrow keys at an octet's edge
// move back and forth, and values above 255 are not accepted. Tab enters at
// the first octet and leaves the control. Blank octets read as 0, so a blank field reads
// "0.0.0.0". A whole address pasted, dropped or committed into any octet fills all four; a
// malformed one changes nothing.
class IpAddressEdit : public QFrame {
    Q_OBJECT
public:
    // The octets are announced in `language`.
    explicit IpAddressEdit(UiLanguage language, QWidget* parent = nullptr);

    QString text() const;
    // Anything other than four octets of 0 to 255 blanks the field.
    void setText(const QString& address);
    // Each octet is announced with the field's label and its place in the field.
    void SetLabel(const QString& label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MoveTo(int index, int cursorPosition);

    const UiLanguage language;
    std::array<QLineEdit*, 4> octets{};
};
