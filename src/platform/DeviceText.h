#pragma once
#include <QByteArray>
#include <QString>

#include <json/json.h>

// Texts that came from a device, made safe for where they are shown or saved. The same rules
// for every front end:
// - For a terminal, each control character is escaped: C0 (U+0000-U+001F) and DEL as \xHH,
//   C1 (U+0080-U+009F) and the bidirectional embeddings, overrides and isolates
//   (U+202A-U+202E, U+2066-U+2069) as \u{HHHH}; hex digits in lower case. Nothing else
//   changes, a backslash included: the exact text is what JSON holds.
// - JSON escapes the same characters as \uHHHH and writes every other character as UTF-8.
// - A spreadsheet runs a cell that begins with =, +, -, @, tab or CR as a formula; such a
//   text gets a leading ' unless it is a number.
QString EscapeForTerminal(const QString& text);

// `value` as JSON text (UTF-8); `indentation` empty puts it all on one line.
QByteArray WriteJson(const Json::Value& value, const char* indentation);

// Whether the text is written the way a JSON number is: "149", "-61", "17.5", not "+5",
// "07", "1e3" or " 5".
bool IsNumberText(const QString& text);

// The text of a spreadsheet cell, with the leading ' where a formula could start.
QString DefuseFormula(const QString& cell);
