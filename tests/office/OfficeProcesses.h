#pragma once

#include <QString>

// How many processes run with `text` on their command line (an office on a
// given profile folder, say).
int processesMentioning(const QString &text);
