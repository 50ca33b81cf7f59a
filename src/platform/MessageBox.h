#pragma once
#include <QString>

#include <functional>

enum class MessageIcon { None, Exclamation };

// Every modal message of the tool (OK button, application title) goes through here. The
// window installs a real message box at start-up; tests install a recorder so nothing blocks.
using MessageBoxHandler = std::function<void(const QString& text, MessageIcon icon)>;

// Returns the handler that was installed before.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

void ShowMessageBox(const QString& text, MessageIcon icon = MessageIcon::None);
