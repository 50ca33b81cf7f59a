#pragma once
#include <QString>

// How many terminal cells `text` takes: two for a wide character (Chinese, say), none for a
// combining one, one for any other.
int DisplayWidth(const QString& text);

// Tab-separated lines as a terminal shows them best: each column padded with blanks to its
// widest cell, by display width, two blanks apart. A line of one cell (a heading) stands
// alone and widens no column.
QString AlignColumns(const QString& tabSeparated);
