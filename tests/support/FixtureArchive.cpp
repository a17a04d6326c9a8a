/*
 * Builds a SQLite file from lists of clients and equipment. create() replaces the file, opens it
 * under a connection name of its own and lets fill() make both tables and insert the rows inside
 * one transaction. The first SQL error ends the filling and is handed back through `error`, which
 * may be null.
 */
#include "tests/support/FixtureArchive.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>

namespace FixtureArchive {

namespace {

const char *createClienti
    = "CREATE TABLE clienti (ID INTEGER, RagioneSociale TEXT, Indirizzo TEXT, Citta TEXT, "
      "Provincia TEXT, Cap TEXT, PartitaIva TEXT, CodiceFiscale TEXT, Tele1 TEXT, Tele2 TEXT, "
      "Cellu TEXT, NoteCliente TEXT, email TEXT, codcli TEXT, progressivo INTEGER, "
      "Fornitore TEXT, DataInserimento DATETIME, Fido DOUBLE, Attivo BOOLEAN)";
const char *createAuto = "CREATE TABLE auto (clienteID INTEGER, modelloauto TEXT, Dati TEXT, Codice TEXT, "
                         "Note TEXT, autoid INTEGER, targa TEXT, dataprossimamanutenzione DATETIME)";

bool run(QSqlQuery &query, QString *error)
{
    if (query.exec())
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool fill(QSqlDatabase &db, const QList<Client> &clients, const QList<Equipment> &equipment, QString *error)
{
    QSqlQuery query(db);
    for (const char *sql : { createClienti, createAuto }) {
        if (!query.exec(QString::fromLatin1(sql))) {
            if (error)
                *error = query.lastError().text();
            return false;
        }
    }
    qint64 progressivo = 1;
    for (const Client &client : clients) {
        // An extra named Fornitore, in any letter case, takes the place of the bool; otherwise the
        // INSERT would name that column twice.
        const bool ownFornitore
            = std::any_of(client.extra.begin(), client.extra.end(), [](const auto &extra) {
                  return extra.first.compare(QLatin1String("Fornitore"), Qt::CaseInsensitive) == 0;
              });
        QString columns
            = QStringLiteral("ID, RagioneSociale, Citta, email, codcli, NoteCliente, progressivo");
        QString marks = QStringLiteral("?, ?, ?, ?, ?, ?, ?");
        if (!ownFornitore) {
            columns += QStringLiteral(", Fornitore");
            marks += QStringLiteral(", ?");
        }
        for (const auto &extra : client.extra) {
            // Column names cannot be bound, so the extra's name goes into the SQL as it stands and
            // must be a column of clienti. Its value is bound further down.
            columns += QStringLiteral(", ") + extra.first;
            marks += QStringLiteral(", ?");
        }
        query.prepare(QStringLiteral("INSERT INTO clienti (%1) VALUES (%2)").arg(columns, marks));
        // Values are bound by position, so their order must follow `columns`: the seven fixed
        // ones, Fornitore unless an extra brings it, then the extras in list order.
        query.addBindValue(client.id);
        query.addBindValue(client.ragioneSociale);
        query.addBindValue(client.citta);
        query.addBindValue(client.email);
        query.addBindValue(client.codcli);
        query.addBindValue(client.note.isNull() ? QVariant() : QVariant(client.note));
        // Numbers the clients 1, 2, 3 in list order, whatever their ids are.
        query.addBindValue(progressivo++);
        if (!ownFornitore)
            query.addBindValue(client.fornitore ? QStringLiteral("SI") : QStringLiteral("NO"));
        for (const auto &extra : client.extra)
            query.addBindValue(extra.second);
        if (!run(query, error))
            return false;
    }
    for (const Equipment &row : equipment) {
        query.prepare(QStringLiteral("INSERT INTO auto VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        query.addBindValue(row.clienteId);
        query.addBindValue(row.modello);
        query.addBindValue(row.dati);
        query.addBindValue(row.codice);
        query.addBindValue(row.note);
        query.addBindValue(row.autoid);
        query.addBindValue(row.targa);
        query.addBindValue(
            row.manutenzione.isValid() ? QVariant(row.manutenzione.toString(Qt::ISODate)) : QVariant());
        if (!run(query, error))
            return false;
    }
    return true;
}

} // namespace

bool create(
    const QString &path, const QList<Client> &clients, const QList<Equipment> &equipment, QString *error)
{
    QFile::remove(path);
    // A random name keeps this connection apart from the default one and from others open in the
    // test.
    const QString name = QStringLiteral("fixture-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
        } else {
            db.transaction();
            ok = fill(db, clients, equipment, error);
            // commit() comes first so that it runs even when fill() failed; the result is then
            // still false.
            ok = db.commit() && ok;
            db.close();
        }
    }
    // Done outside the block above because the QSqlDatabase handle must be gone before its
    // connection is removed.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace FixtureArchive
