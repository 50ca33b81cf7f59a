#pragma once
#include <QWidget>

class QLineEdit;

// An IPv4 address field of four octets. Typing "." moves to the next octet and values above
// 255 are not accepted. A blank field reads "0.0.0.0".
class IpAddressEdit : public QWidget {
    Q_OBJECT
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& address);

private:
    QLineEdit* edit;
};
