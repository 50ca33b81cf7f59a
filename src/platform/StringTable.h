#pragma once
#include <QString>

// The user-interface language; every numbered string and dialog template exists in both.
enum class UiLanguage { English, Chinese };

// Chinese when the first of LANGUAGE, LC_ALL, LC_MESSAGES, LANG that is set starts with "zh".
// The application asks once at start-up and hands the answer to what it makes.
UiLanguage languageFromEnvironment();

// Numbered string in a language, read at the moment of use. An unknown number gives an
// empty text.
QString LoadString(int id, UiLanguage language);
