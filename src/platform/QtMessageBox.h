#pragma once

// Shows the tool's messages in real modal message boxes (OK button, application title).
void InstallQtMessageBoxes();
