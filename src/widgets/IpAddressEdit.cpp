#include "widgets/IpAddressEdit.h"

#include "config/AddressPlan.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QValidator>

#include <algorithm>
#include <optional>

namespace {

// A whole address as the command line and the address plan read one, blanks around it
// allowed: what a user copies from a terminal, a web page or a spreadsheet. None otherwise.
std::optional<QString> WholeAddress(const QString& text)
{
    return DottedAddress(QStringView(text).trimmed());
}

class OctetValidator : public QValidator {
public:
    explicit OctetValidator(IpAddressEdit* field)
        : QValidator(field)
        , field(field)
    {
    }

    State validate(QString& input, int&) const override
    {
        // An octet never holds a point: text with one is a whole address, which fills the
        // field once the octet's own edit, refused here, is over.
        if (input.contains(u'.')) {
            if (const std::optional<QString> address = WholeAddress(input))
                QMetaObject::invokeMethod(
                    field, [field = field, text = *address] { field->setText(text); }, Qt::QueuedConnection);
            return Invalid;
        }
        if (input.size() > 3)
            return Invalid;
        for (QChar c : input) {
            if (c < u'0' || c > u'9')
                return Invalid;
        }
        return input.isEmpty() || input.toInt() <= 255 ? Acceptable : Invalid;
    }

private:
    IpAddressEdit* field;
};

} // namespace

IpAddressEdit::IpAddressEdit(UiLanguage language, QWidget* parent)
    : QFrame(parent)
    , language(language)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    auto* validator = new OctetValidator(this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        QLineEdit* octet = new QLineEdit(this);
        octet->setFrame(false);
        octet->setAlignment(Qt::AlignCenter);
        octet->setValidator(validator);
        // Only the first octet is a tab stop; the others are reached from inside the field.
        if (i > 0)
            octet->setFocusPolicy(Qt::ClickFocus);
        octet->installEventFilter(this);
        connect(octet, &QLineEdit::textEdited, this, [this, i](const QString& typed) {
            if (typed.size() == 3 && octets[i]->cursorPosition() == 3 && i < 3)
                MoveTo(i + 1, -1);
        });
        layout->addWidget(octet, 1);
        octets[i] = octet;
    }
    SetLabel(QString());
    setFocusProxy(octets[0]);
    // Qt hands whatever focus policy the field is given down to its focus proxy, so the field
    // takes the one the first octet needs. Left at a frame's NoFocus, a dialog that adds a tab
    // stop made it TabFocus, and a click on the first octet left the focus where it was.
    setFocusPolicy(Qt::StrongFocus);
}

QString IpAddressEdit::text() const
{
    QStringList parts;
    for (const QLineEdit* octet : octets)
        parts << QString::number(octet->text().toInt());
    return parts.join(u'.');
}

void IpAddressEdit::setText(const QString& address)
{
    QStringList parts = address.split(u'.');
    bool valid = parts.size() == 4;
    for (QString& part : parts) {
        int position = 0;
        valid = valid && !part.isEmpty() && octets[0]->validator()->validate(part, position) == QValidator::Acceptable;
    }
    for (int i = 0; i < 4; ++i)
        octets[i]->setText(valid ? QString::number(parts[i].toInt()) : QString());
}

void IpAddressEdit::SetLabel(const QString& label)
{
    // The template's label ends in a colon, which a reader would speak inside the name.
    static const QRegularExpression colon(QStringLiteral("[:：]\\s*$"));
    const QString name = QString(label).remove(colon).trimmed();
    for (int i = 0; i < 4; ++i)
        octets[size_t(i)]->setAccessibleName(name.isEmpty() ? LoadString(2395, language).arg(i + 1)
                                                            : LoadString(2394, language).arg(name).arg(i + 1));
}

void IpAddressEdit::MoveTo(int index, int cursorPosition)
{
    QLineEdit* octet = octets[index];
    octet->setFocus(Qt::OtherFocusReason);
    if (cursorPosition < 0)
        octet->selectAll();
    else
        octet->setCursorPosition(cursorPosition);
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto it = std::find(octets.begin(), octets.end(), watched);
    if (it == octets.end())
        return QFrame::eventFilter(watched, event);
    const int index = int(it - octets.begin());
    QLineEdit* octet = *it;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool atStart = octet->cursorPosition() == 0 && !octet->hasSelectedText();
    const bool atEnd = octet->cursorPosition() == octet->text().size() && !octet->hasSelectedText();

    // Shift+Tab leaves the field for the control before it from any octet, as Tab leaves it
    // for the one after; only the first octet is in the tab order, so the others would go
    // back to it instead.
    const bool backtab =
        key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && key->modifiers() & Qt::ShiftModifier);
    if (backtab && index > 0) {
        octets[0]->setFocus(Qt::BacktabFocusReason);
        focusNextPrevChild(false);
        return true;
    }

    switch (key->key()) {
    case Qt::Key_Period:
        if (index < 3 && !octet->text().isEmpty())
            MoveTo(index + 1, -1);
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Left:
        if (index > 0 && atStart) {
            MoveTo(index - 1, int(octets[index - 1]->text().size()));
            return true;
        }
        break;
    case Qt::Key_Right:
        if (index < 3 && atEnd) {
            MoveTo(index + 1, 0);
            return true;
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}
