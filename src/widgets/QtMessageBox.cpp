#include "widgets/QtMessageBox.h"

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

bool QtMessageBoxes::Ask(const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    // The buttons' texts are ours, so that they follow the interface's language whether or
    // not Qt's translations are installed.
    for (const auto& [button, id] : {std::pair{QMessageBox::Yes, 2283}, std::pair{QMessageBox::No, 2284}}) {
        box.button(button)->setText(LoadString(id, language));
        box.button(button)->setIcon(QIcon());
    }
    // Enter on a question that was not read must not do what it asks; Esc is No as well.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
