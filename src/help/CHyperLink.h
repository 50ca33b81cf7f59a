#pragma once
#include "platform/LinkLauncher.h"
#include "platform/MessageBox.h"

#include <QColor>
#include <QFont>
#include <QLabel>

// A label that works as a hyperlink: underlined text in the link colour, the highlight
// colour while the mouse is over it and the visited colour after the target was opened; a
// tooltip with the target, a hand cursor, and a click opens the target, as do Enter and
// Space once Tab gave it the focus. When it cannot be
// opened, the link beeps and explains the failure code in a message box.
class CHyperLink : public QLabel {
    Q_OBJECT
public:
    // Targets are opened through `launcher`; the failure messages go to `messages`.
    CHyperLink(LinkLauncher& launcher, MessageBoxes& messages, QWidget* parent = nullptr);
    ~CHyperLink() override;

    // Takes the label over where its template placed it: target and text fill each other in
    // when one is empty, the font gets its underline, the label shrinks to its text by its
    // alignment, and the cursor and tooltip are set.
    void PreSubclassWindow();
    void SetLinkUrl(const QString& url);
    // The launch result: greater than 32 means the target was opened. The desktop's opener
    // is tried first, then the program registered for HTML pages.
    int OpenLink(const QString& url);
    void ShowOpenError(int code);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FitToText();
    void OnClicked();
    void Recolour();

    QColor linkColour{0, 0, 238};
    QColor visitedColour{85, 26, 139};
    QColor hoverColour;
    bool isHovered = false;
    bool isVisited = false;
    bool isUnderlined = true;
    bool fitToText = true;
    QString linkUrl;
    QFont linkFont;
    // Until PreSubclassWindow a target only is remembered; afterwards it also refits the
    // label and its tooltip.
    bool subclassed = false;
    bool pressed = false;
    LinkLauncher& launcher;
    MessageBoxes& messages;
};
