/*
 * Turns typing and closing into signals: an edit of the text goes out as TextChanged, the close
 * button and Esc both as CloseRequested. The bar neither filters rows nor hides itself; that is
 * left to whoever listens, who reports the resulting numbers through SetCount.
 */
#include "mgmt/DeviceFindBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

DeviceFindBar::DeviceFindBar(UiLanguage language, QWidget* parent)
    : QWidget(parent)
    , language(language)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    auto* label = new QLabel(LoadString(2391, language), this);
    edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("findText"));
    edit->setClearButtonEnabled(true);
    edit->setAccessibleName(LoadString(2390, language));
    label->setBuddy(edit);
    count = new QLabel(this);
    count->setObjectName(QStringLiteral("findCount"));
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("findClose"));
    close->setAutoRaise(true);
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(LoadString(2393, language));
    close->setAccessibleName(LoadString(2393, language));
    layout->addWidget(label);
    // Only the edit has a stretch factor, so it takes the spare width.
    layout->addWidget(edit, 1);
    layout->addWidget(count);
    layout->addWidget(close);

    // Also fires when the clear button empties the edit or code sets its text, not just on typing.
    connect(edit, &QLineEdit::textChanged, this, &DeviceFindBar::TextChanged);
    connect(close, &QToolButton::clicked, this, &DeviceFindBar::CloseRequested);
    // The page takes Esc for nothing; inside the bar it closes the bar.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &DeviceFindBar::CloseRequested);
}

void DeviceFindBar::SetCount(int shown, int total)
{
    // Each arg fills the lowest-numbered marker left, so the string must number the shown rows'
    // marker below the total's.
    count->setText(LoadString(2392, language).arg(shown).arg(total));
}
