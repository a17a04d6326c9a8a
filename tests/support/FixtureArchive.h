#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

// Small SQLite archives with the real `clienti` and `auto` tables, for tests.
namespace FixtureArchive {

struct Client
{
    qint64 id = 0;
    QString ragioneSociale;
    bool fornitore = false;
    QString citta;
    QString email;
    QString codcli;
    QString note;
    // Any other column by name (e.g. "Indirizzo", "Tele1"); null QVariant = NULL.
    // A "Fornitore" here is stored instead of `fornitore` ("si", "Si"...).
    QList<QPair<QString, QVariant>> extra;
};

struct Equipment
{
    qint64 clienteId = 0;
    qint64 autoid = 0;
    QVariant modello; // null QVariant = NULL
    QVariant dati;
    QVariant codice;
    QVariant note;
    QVariant targa;
    QDateTime manutenzione; // invalid = NULL
};

// Writes a fresh SQLite archive at `path` (an existing file is replaced).
// Returns false and leaves a message in `error` on failure.
bool create(const QString &path, const QList<Client> &clients, const QList<Equipment> &equipment = {},
    QString *error = nullptr);

} // namespace FixtureArchive
