#pragma once
#include <QFrame>

#include <array>

class QLineEdit;

// An IPv4 address field of four octets, keyed like the classic address control: typing "."
// or a third digit moves to the next octet, Backspace and the arrow keys at an octet's edge
// move back and forth, and values above 255 are not accepted. Tab enters at
// the first octet and leaves the control. Blank octets read as 0, so a blank field reads
// "0.0.0.0".
class IpAddressEdit : public QFrame {
    Q_OBJECT
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    QString text() const;
    // Anything other than four octets of 0 to 255 blanks the field.
    void setText(const QString& address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MoveTo(int index, int cursorPosition);

    std::array<QLineEdit*, 4> octets{};
};
