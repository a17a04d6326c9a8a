/*
 * Fills a small archive with nine clients and their equipment, each client made for one case of
 * the merge. Two helpers build the records, create() hands them to FixtureArchive, and
 * createWithoutEquipment() calls create() and then drops a table from the finished file.
 */
#include "tests/merge/MergeArchive.h"

#include "tests/support/FixtureArchive.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// The code is the id padded to three digits: client 7 gets "C007".
FixtureArchive::Client client(qint64 id, const QString &name, const QString &citta = {},
    const QString &email = {}, const QString &note = {})
{
    FixtureArchive::Client c;
    c.id = id;
    c.ragioneSociale = name;
    c.citta = citta;
    c.email = email;
    c.codcli = QStringLiteral("C%1").arg(id, 3, 10, QLatin1Char('0'));
    c.note = note;
    return c;
}

// The texts derive from the model and the autoid, so a value in a letter shows which row it came
// from: autoid 7 gives "COD-7" and "TG7". Autoids restart for each client, so "COD-1" occurs
// several times.
FixtureArchive::Equipment equipment(
    qint64 clientId, qint64 autoid, const QString &model, const QDateTime &date)
{
    return { clientId, autoid, model, QStringLiteral("Dati %1").arg(model),
        QStringLiteral("COD-%1").arg(autoid), QStringLiteral("Note %1").arg(model),
        QStringLiteral("TG%1").arg(autoid), date };
}

} // namespace

namespace MergeArchive {

bool create(const QString &path, QString *error)
{
    FixtureArchive::Client full = client(1, QStringLiteral("Rossi Mario S.r.l."), QStringLiteral("Bologna"),
        QStringLiteral("rossi@example.it"), QStringLiteral("Cliente storico"));
    full.extra = {
        { QStringLiteral("Indirizzo"), QStringLiteral("Via Roma 1") },
        { QStringLiteral("Provincia"), QStringLiteral("BO") },
        { QStringLiteral("Cap"), QStringLiteral("40121") },
        { QStringLiteral("PartitaIva"), QStringLiteral("01234567890") },
        { QStringLiteral("CodiceFiscale"), QStringLiteral("RSSMRA80A01A944X") },
        { QStringLiteral("Tele1"), QStringLiteral("051 111111") },
        { QStringLiteral("Tele2"), QStringLiteral("051 222222") },
        { QStringLiteral("Cellu"), QStringLiteral("333 1234567") },
    };
    // The ids must match the constants in the header. The raw strings keep both backslashes that
    // close a marker.
    const QList<FixtureArchive::Client> clients {
        full,
        client(2, QStringLiteral("Bianchi Impianti")),
        client(3, QStringLiteral("Verdi & Figli")),
        client(4, QStringLiteral("Neri Senza Attrezzature")),
        client(5, QStringLiteral("Gialli Note"), {}, QStringLiteral("gialli@example.it"),
            QStringLiteral(R"(scrivere a //EMail\\)")),
        client(6, QStringLiteral("Blu Circolare"), {}, {}, QStringLiteral(R"(vedi //NoteCliente\\ sopra)")),
        client(7, QStringLiteral("Anno Millenovecento")),
        client(8, QStringLiteral("Anno Millenovecentouno")),
        client(9, QStringLiteral(R"(Viola //ID\\ //Citta\\)"), QStringLiteral("Parma")),
    };
    const QDateTime date2027(QDate(2027, 3, 15), QTime(0, 0));
    // Client 4 is left out on purpose of having no rows. Clients 7 and 8 have dates one day apart,
    // across the turn from 1900 to 1901, the second with a time of day.
    const QList<FixtureArchive::Equipment> rows {
        equipment(1, 1, QStringLiteral("Caldaia Alfa"), date2027),
        equipment(2, 1, QStringLiteral("Modello 1"), date2027),
        equipment(2, 2, QStringLiteral("Modello 2"), date2027),
        equipment(2, 3, QStringLiteral("Modello 3"), date2027),
        equipment(3, 7, QStringLiteral("Pompa Sette"), date2027),
        equipment(7, 1, QStringLiteral("Vecchia"), QDateTime(QDate(1900, 12, 31), QTime(0, 0))),
        equipment(8, 1, QStringLiteral("Antica"), QDateTime(QDate(1901, 1, 1), QTime(10, 30))),
    };
    return FixtureArchive::create(path, clients, rows, error);
}

bool createWithoutEquipment(const QString &path)
{
    if (!create(path))
        return false;
    bool dropped = false;
    {
        // The inner block destroys this handle before removeDatabase(), which otherwise warns that
        // the connection is still in use. Removing it frees the name for another call.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("without-auto"));
        db.setDatabaseName(path);
        dropped = db.open() && QSqlQuery(db).exec(QStringLiteral("DROP TABLE auto"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("without-auto"));
    return dropped;
}

} // namespace MergeArchive
