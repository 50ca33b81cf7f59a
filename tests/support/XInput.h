#pragma once
// Input through the X server, as a user's goes: the pointer and the keys by xdotool (the XTest
// extension), for tests that run the window under tests/with-xvfb on the xcb platform.
#include "widgets/TemplateDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

inline bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A press and release of the first button at `point` of `widget`.
inline bool click(const QWidget* widget, QPoint point)
{
    const QPoint global = widget->mapToGlobal(point);
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

inline bool click(const QWidget* widget)
{
    return click(widget, widget->rect().center());
}

inline bool type(const QString& text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

inline bool keys(const QStringList& names)
{
    return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")} + names);
}

// Runs `inside` once the window, run modally, is active and holds the focus; then closes it.
// False if it never was.
inline bool whileActive(TemplateDialog& dialog, const std::function<void()>& inside)
{
    bool active = false;
    QTimer::singleShot(0, &dialog, [&] {
        // The focus enters the window a moment after it became active.
        active = QTest::qWaitForWindowActive(&dialog) && QTest::qWaitFor([&] {
                     return QApplication::focusWidget() && QApplication::focusWidget()->window() == &dialog;
                 });
        if (active)
            inside();
        dialog.done(QDialog::Rejected);
    });
    dialog.DoModal();
    return active;
}

// Picks the entry that reads `text` with the pointer.
inline void pick(QComboBox* combo, const QString& text)
{
    const int entry = combo->findText(text);
    QVERIFY(entry >= 0);
    QVERIFY(click(combo));
    QAbstractItemView* list = combo->view();
    QTRY_VERIFY(list->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    QVERIFY(click(list->viewport(), list->visualRect(combo->model()->index(entry, 0)).center()));
    QTRY_COMPARE(combo->currentIndex(), entry);
}
