#pragma once

#include <QtGlobal> // QT_TRANSLATE_NOOP: a text that lupdate collects, translated later by TrText
#include <initializer_list>
#include <string>
#include <string_view>

// Translated texts for the layers that speak std::string (UTF-8).

// QCoreApplication::translate(context, text) in UTF-8: the text in the run's language
// (ui_language.h). lupdate finds its calls as it finds translate()'s (the build passes it
// -tr-function-alias translate+=TrText).
std::string TrText(const char* context, const char* text);

// The pattern with %1 ... %9 replaced by the values in order, in one pass, so that a value
// holding "%2" stays as it is; "%%" and a "%" before anything else stay too. Lets a
// translation put the values where its language wants them.
std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> values);
