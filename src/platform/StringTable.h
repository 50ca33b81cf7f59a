#pragma once
#include <QString>

// The user-interface language; every numbered string and dialog template exists in both.
enum class UiLanguage { English, Chinese };

// Chinese when the first of LANGUAGE, LC_ALL, LC_MESSAGES, LANG that is set starts with "zh".
UiLanguage languageFromEnvironment();

// The language used by LoadString and the templates; chosen once at start-up.
UiLanguage uiLanguage();
void setUiLanguage(UiLanguage language);

// Numbered string in the current user-interface language, read at the moment of use.
// An unknown number gives an empty text.
QString LoadString(int id);
QString LoadString(int id, UiLanguage language);
