#pragma once
#include "api/DevInfo.h"
#include "platform/StringTable.h"

#include <QString>

#include <vector>

// The device list's texts, made from the records in the user's language: the window's rows
// and the command line's table are the same texts.
inline constexpr int kDeviceColumnCount = 12;
inline constexpr int kDeviceStatusColumn = 5;

QString DeviceColumnHeader(int column, UiLanguage language);
// What the device's row shows in `column`: the MAC, then what the session last published.
QString DeviceCellText(const devInfo& device, int column, UiLanguage language);
// Said of the status cell when it reads "No reply", "Unconfirmed" or "Not applied" (with the
// field that differs); empty otherwise.
QString DeviceStatusToolTip(const devInfo& device, UiLanguage language);
// The field a read-back found otherwise than pushed, with both values.
QString MismatchText(const PushMismatch& mismatch, UiLanguage language);

// The devices' rows as the list shows them: the column headers, then one line per device,
// cells separated by tabs; a status "Not applied" names the field that differs. For the clipboard, which a spreadsheet reads, formulas are
// defused; for a terminal, control characters are escaped.
enum class RowsFor { Clipboard, Terminal };
QString RowsText(const std::vector<const devInfo*>& devices, UiLanguage language, RowsFor reader);
