/*
 * Wraps a line edit in a widget without margins, which passes its focus on to the edit.
 */
#include "platform/IpAddressEdit.h"

#include <QHBoxLayout>
#include <QLineEdit>

IpAddressEdit::IpAddressEdit(QWidget* parent)
    : QWidget(parent)
    , edit(new QLineEdit(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit);
    setFocusProxy(edit);
}

QString IpAddressEdit::text() const
{
    // Only an empty field is replaced; other text comes back as it stands.
    return edit->text().isEmpty() ? QStringLiteral("0.0.0.0") : edit->text();
}

void IpAddressEdit::setText(const QString& address)
{
    edit->setText(address);
}
