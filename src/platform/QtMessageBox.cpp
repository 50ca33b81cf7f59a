#include "platform/QtMessageBox.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

void InstallQtMessageBoxes()
{
    setMessageBoxHandler([](const QString& text, MessageIcon icon) {
        QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                        QApplication::applicationDisplayName(), text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    });
}
