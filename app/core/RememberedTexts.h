#pragma once

#include "merge/mail/MailTemplate.h"

#include <QString>

class SettingsStore;

// The last message texts typed for each prototype, kept under "Messaggi"
// in the settings store, so that the same message again is the same: the
// texts are part of what makes a mailing.
namespace RememberedTexts {

// The texts last kept for the prototype at `prototypePath`; empty texts
// (the defaults) when none were.
MailTemplate load(const SettingsStore &store, const QString &prototypePath);
void save(SettingsStore &store, const QString &prototypePath, const MailTemplate &texts);

} // namespace RememberedTexts
