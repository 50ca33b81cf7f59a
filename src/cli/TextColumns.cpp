#include "cli/TextColumns.h"

#include <QStringList>

#include <clocale>
#include <cwchar>
#include <locale.h>
#include <vector>

int DisplayWidth(const QString& text)
{
    // The terminal is handed UTF-8 whatever the locale says, so the widths are UTF-8's, the
    // C library's own table, on this thread only.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    const locale_t previous = utf8 ? ::uselocale(utf8) : locale_t(nullptr);
    int width = 0;
    for (const char32_t character : text.toUcs4()) {
        const int cells = ::wcwidth(wchar_t(character));
        width += cells < 0 ? 1 : cells; // a control character is shown escaped, at least a cell
    }
    if (previous)
        ::uselocale(previous);
    return width;
}

QString AlignColumns(const QString& tabSeparated)
{
    const bool endsLine = tabSeparated.endsWith(QLatin1Char('\n'));
    QList<QStringList> rows;
    for (const QString& line : tabSeparated.split(QLatin1Char('\n')))
        rows << line.split(QLatin1Char('\t'));
    if (endsLine)
        rows.removeLast();
    std::vector<int> widths;
    for (const QStringList& cells : rows) {
        if (cells.size() < 2)
            continue;
        widths.resize(std::max(widths.size(), size_t(cells.size())), 0);
        for (int column = 0; column < cells.size(); ++column)
            widths[size_t(column)] = std::max(widths[size_t(column)], DisplayWidth(cells[column]));
    }
    QString aligned;
    for (const QStringList& cells : rows) {
        QString line;
        for (int column = 0; column < cells.size(); ++column) {
            line += cells[column];
            if (column + 1 < cells.size())
                line += QString(widths[size_t(column)] - DisplayWidth(cells[column]) + 2, QLatin1Char(' '));
        }
        // Padding before empty cells at the end of the line is no use to anyone.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        aligned += line + QLatin1Char('\n');
    }
    if (!endsLine)
        aligned.chop(1);
    return aligned;
}
