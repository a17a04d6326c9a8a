#pragma once

#include <QProcessEnvironment>

// LibreOffice shows its menus and dialogs in the language its environment
// names for messages (LC_ALL, else LC_MESSAGES, else LANG), even where the
// system lacks that locale, provided its language pack is installed.
namespace OfficeLanguage {

// The environment to start the office with: `environment` as it is when it
// names a language for messages; under C or POSIX (or none at all) the same
// locale with Italian messages, as the rest of Plicora speaks: LC_MESSAGES
// becomes it_IT.UTF-8, and an LC_ALL that would override it gives way to the
// same value in LANG.
QProcessEnvironment forOffice(QProcessEnvironment environment);

} // namespace OfficeLanguage
