/*
 * Makes a QLabel behave as a link that is coloured by its state and opened by mouse or keyboard.
 * Set-up takes two steps: construction, then PreSubclassWindow once the text, font, alignment and
 * geometry are in place, because the label is fitted from them. Mouse and keys both end in
 * OnClicked, which opens the target, records whether that worked and reports a failure. The hover
 * and visited flags take effect through Recolour, which has to follow each change to them.
 */
#include "help/CHyperLink.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace {

// The codes are numbered as ShellExecute numbers its failures. One without a text of its own is
// named by its number: 7 gives "Unknown Error (7) occurred."
QString openErrorText(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("The operating system is out\nof memory or resources.");
    case 2:
        return QStringLiteral("The specified file was not found.");
    case 3:
        return QStringLiteral("The specified path was not found.");
    case 5:
        return QStringLiteral("The operating system denied\naccess to the specified file.");
    case 8:
        return QStringLiteral("There was not enough memory to complete the operation.");
    case 11:
        return QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    case 26:
        return QStringLiteral("A sharing violation occurred. ");
    case 27:
        return QStringLiteral("The filename association is\nincomplete or invalid.");
    case 28:
        return QStringLiteral("The DDE transaction could not\nbe completed because the request timed out.");
    case 29:
        return QStringLiteral("The DDE transaction failed.");
    case 30:
        return QStringLiteral("The DDE transaction could not\nbe completed because other DDE transactions\n"
                              "were being processed.");
    case 31:
        return QStringLiteral("There is no application associated\nwith the given filename extension.");
    case 32:
        return QStringLiteral("The specified dynamic-link library was not found.");
    default:
        return QStringLiteral("Unknown Error (%1) occurred.").arg(code);
    }
}

} // namespace

CHyperLink::CHyperLink(LinkLauncher& launcher, MessageBoxes& messages, QWidget* parent)
    : QLabel(parent)
    , hoverColour(palette().color(QPalette::Highlight))
    , launcher(launcher)
    , messages(messages)
{
    // QLabel would otherwise guess whether its text is rich text. Plain text is shown as it
    // stands, and FitToText measures the same characters that are drawn.
    setTextFormat(Qt::PlainText);
    Recolour();
}

CHyperLink::~CHyperLink() = default;

void CHyperLink::PreSubclassWindow()
{
    // The target is filled in first, then the text. If both are empty, both stay empty.
    if (linkUrl.isEmpty())
        linkUrl = text();
    if (text().isEmpty())
        setText(linkUrl);
    // The underlined font is kept because FitToText measures with it, so it has to be set before
    // the fit.
    linkFont = font();
    linkFont.setUnderline(isUnderlined);
    setFont(linkFont);
    // Must precede FitToText, which returns at once while this is false.
    subclassed = true;
    FitToText();
    setCursor(Qt::PointingHandCursor);
    setToolTip(linkUrl);
    // Reached by Tab and opened by Enter or Space, as a browser's link is; a click does not
    // take the focus from where the user was typing.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text());
}

void CHyperLink::SetLinkUrl(const QString& url)
{
    linkUrl = url;
    if (!subclassed)
        return;
    // A new target leaves the shown text alone, so the label is measured by the same text as
    // before.
    FitToText();
    setToolTip(url);
}

// The label keeps the edge its alignment names (both edges shrink evenly when centred), so
// clicks beside the text do not reach the link.
void CHyperLink::FitToText()
{
    if (!subclassed || !fitToText)
        return;
    QRect rect = geometry();
    const QFontMetrics metrics(linkFont);
    const int textWidth = metrics.horizontalAdvance(text());
    const int textHeight = metrics.height();
    if (alignment() & Qt::AlignVCenter) {
        // A label 30 high with text 16 high loses 7 at the top and 7 at the bottom. An odd
        // difference leaves one pixel over, and text larger than the label makes the shrink
        // negative, so the label grows.
        const int shrink = (rect.height() - textHeight) / 2;
        rect.adjust(0, shrink, 0, -shrink);
    } else {
        // Any other vertical alignment keeps the top edge, bottom alignment included.
        rect.setHeight(textHeight);
    }
    if (alignment() & Qt::AlignHCenter) {
        const int shrink = (rect.width() - textWidth) / 2;
        rect.adjust(shrink, 0, -shrink, 0);
    } else if (alignment() & Qt::AlignRight) {
        // Only the left edge moves: at left 10 and width 100, text 60 wide puts it at 50 and the
        // right edge stays.
        rect.setLeft(rect.left() + rect.width() - textWidth);
    } else {
        rect.setWidth(textWidth);
    }
    setGeometry(rect);
}

int CHyperLink::OpenLink(const QString& url)
{
    return OpenInBrowser(launcher, url);
}

void CHyperLink::ShowOpenError(int code)
{
    messages.Show(QStringLiteral("Unable to open hyperlink:\n\n") + openErrorText(code), MessageIcon::Exclamation);
}

void CHyperLink::OnClicked()
{
    const int result = OpenLink(linkUrl);
    // 33 counts as opened, while 32 is still a failure. A failure after an earlier success takes
    // the visited state away again.
    isVisited = result > 32;
    Recolour();
    if (!isVisited) {
        QApplication::beep();
        ShowOpenError(result);
    }
}

void CHyperLink::Recolour()
{
    QPalette colours = palette();
    // Hovering outranks visited, so a link opened by a click shows the visited colour only after
    // the mouse has left it.
    colours.setColor(QPalette::WindowText, isHovered ? hoverColour : isVisited ? visitedColour : linkColour);
    setPalette(colours);
}

void CHyperLink::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    isHovered = true;
    Recolour();
}

void CHyperLink::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    isHovered = false;
    Recolour();
}

void CHyperLink::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press is what brings the release here rather than to the parent.
    if (event->button() != Qt::LeftButton)
        return QLabel::mousePressEvent(event);
    // Remembers that the click began on this label; a release without it opens nothing.
    pressed = true;
    event->accept();
}

void CHyperLink::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // An accepted key goes no further, so Enter does not also press the default button of a
        // dialog around the link.
        event->accept();
        OnClicked();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void CHyperLink::paintEvent(QPaintEvent* event)
{
    // The text is painted first, so the focus frame lies on top of it.
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // The label draws no focus of its own; the style's frame shows where Enter goes.
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(backgroundRole());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed)
        return QLabel::mouseReleaseEvent(event);
    // Cleared before the position is tested, so a release outside the label ends the click without
    // opening anything. Qt sends the release to the widget that took the press, wherever the mouse
    // is by then.
    pressed = false;
    event->accept();
    if (rect().contains(event->position().toPoint()))
        OnClicked();
}
