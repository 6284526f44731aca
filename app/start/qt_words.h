// Qt's own texts in the program's language: the standard buttons of every message box and
// button box, and the labels, headers and questions of Qt's file dialog, which is used instead
// of the system's so that it can speak Macedonian too.
#pragma once

#include <QString>

namespace kv {

// Installs the translator on the running application (once; later calls do nothing) and turns
// the system's file dialogs off. Call after the application object is made, before any dialog.
void use_macedonian_qt_words();

// The Macedonian text for Qt's source text in context, or an empty string when there is none.
QString qt_word(const char* context, const char* source);

}  // namespace kv
