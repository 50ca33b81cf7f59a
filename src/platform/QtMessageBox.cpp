#include "platform/QtMessageBox.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

void QtMessageBoxes::Show(const QString& text, MessageIcon icon)
{
    QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon, title, text,
                    QMessageBox::Ok, QApplication::activeWindow());
    // Some desktop styles put a picture on standard buttons; a message box's OK is text only.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
}
