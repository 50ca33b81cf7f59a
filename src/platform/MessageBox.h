#pragma once
#include <QString>

#include <functional>

enum class MessageIcon { None, Exclamation };

// Every modal message of the tool (OK button, application title) goes through here. The
// window installs a real message box at start-up; tests install a recorder so nothing blocks.
using MessageBoxHandler = std::function<void(const QString& text, MessageIcon icon)>;

// Returns the handler that was installed before.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// Each caller names the icon: a box of the application's own that names none still shows the
// exclamation mark, while one owned by a window shows no icon unless it asks for one.
void ShowMessageBox(const QString& text, MessageIcon icon);
