#pragma once
#include <QString>

enum class MessageIcon { None, Exclamation };

// Where the tool's modal messages (OK button, application title) go: real message boxes in
// the window; tests pass a recorder, so nothing blocks.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Each caller names the icon: a box of the application's own that names none still shows
    // the exclamation mark, while one owned by a window shows no icon unless it asks for one.
    virtual void Show(const QString& text, MessageIcon icon) = 0;
    // A question with Yes and No, No the default; true when the answer is Yes.
    virtual bool Ask(const QString& text) = 0;
};

// The messages as lines on the standard error stream, for a program without a window. Nobody
// is there to answer a question, so its answer is the default, No.
class StderrMessageBoxes : public MessageBoxes {
public:
    void Show(const QString& text, MessageIcon icon) override;
    bool Ask(const QString& text) override;
};
