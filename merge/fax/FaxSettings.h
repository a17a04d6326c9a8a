#pragma once

#include <QString>

class SettingsStore;

// How letters go by fax, kept under "Fax" in the settings store beside
// "Posta" and shared by the window and plicora-merge: through the
// provider's e-mail-to-fax gateway (an address pattern such as
// "{cifre}@fax.esempio.it", sent with the mail settings' sender and, unless
// given here, their server and user), or through a CUPS fax queue. A
// gateway, when set, is the way the letters go unless a queue is asked for.
struct FaxSettings
{
    QString region = QStringLiteral("IT"); // where numbers without "+" are dialled
    QString gateway; // address pattern with {e164}, {cifre} or {nazionale}
    QString subject; // subject pattern, the same and the prototype's markers; empty: the prototype's name
    QString server; // empty: the mail settings' server
    QString user; // empty: the mail settings' user
    QString queue; // a CUPS destination
    QString numberOption = QStringLiteral("phone"); // the queue's option that takes the number

    static FaxSettings load(const SettingsStore &store);
    void save(SettingsStore &store) const;

    bool operator==(const FaxSettings &) const = default;
};
