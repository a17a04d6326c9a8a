/*
 * Runs parameterised queries on a snapshot file and hands back the rows as Qt values that no
 * longer depend on SQLite. query() holds the lock while it takes a statement from the cache,
 * binds, steps and converts each value by its storage class and its column's declared type. The
 * statement is then reset, not destroyed, and serves the next query with the same text. The
 * connection owns its statements and finalizes them before it closes. SQLite errors go through
 * fail(), which gives a damaged file an exception type of its own.
 */
#include "platform/database/SqliteConnection.h"

#include "platform/database/SqlExtensions.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>
#include <memory>
#include <sqlite3.h>

namespace {

// How a column's declared type turns a stored value back into its Qt type.
enum class ValueKind
{
    Plain,
    Boolean,
    DateTime
};

ValueKind kindOf(const char *declaredType)
{
    // SQLite gives no declared type for an expression: max() over a date column therefore comes
    // back as plain text, not as a date.
    if (!declaredType)
        return ValueKind::Plain;
    const QByteArray type = QByteArray(declaredType).toUpper();
    if (type.contains("BOOL") || type.contains("YESNO"))
        return ValueKind::Boolean;
    // Matched by substring, so DATE, DATETIME and TIMESTAMP all count as dates.
    if (type.contains("DATE") || type.contains("TIME"))
        return ValueKind::DateTime;
    return ValueKind::Plain;
}

// Dates are stored as ISO 8601 text ("2024-05-06T07:08:09", ".zzz" when
// there are milliseconds); a date alone means midnight.
QVariant dateTimeFromText(const QString &text)
{
    QString iso = text;
    // "2024-05-06 07:08:09" has its separator at index 10, right after the ten characters of the
    // date; the size test keeps at(10) within the text.
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    QDateTime value = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!value.isValid() && iso.size() == 10) {
        const QDate date = QDate::fromString(iso, Qt::ISODate);
        if (date.isValid())
            value = QDateTime(date, QTime(0, 0));
    }
    // Text that is no valid date is returned as it stands rather than lost, so a caller may find a
    // string in a date column.
    return value.isValid() ? QVariant(value) : QVariant(text);
}

QVariant columnValue(sqlite3_stmt *statement, int column, ValueKind kind)
{
    // The choice follows the type of the stored value, not of the column: SQLite lets one column
    // hold values of several types.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER: {
        const qint64 value = sqlite3_column_int64(statement, column);
        // Any number but zero is true, so both 1 and -1 count.
        return kind == ValueKind::Boolean ? QVariant(value != 0) : QVariant(value);
    }
    case SQLITE_FLOAT: {
        const double value = sqlite3_column_double(statement, column);
        return kind == ValueKind::Boolean ? QVariant(value != 0) : QVariant(value);
    }
    case SQLITE_TEXT: {
        // The text is fetched before its byte count, which must describe the UTF-8 form. SQLite's
        // pointer lasts only until the next step, hence the copy.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        const QString value = QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
        return kind == ValueKind::DateTime ? dateTimeFromText(value) : QVariant(value);
    }
    default: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, column));
        return QByteArray(data, sqlite3_column_bytes(statement, column));
    }
    }
}

// As QSqlQuery does: a null text, date or byte array is NULL too.
bool isNullValue(const QVariant &value)
{
    // QVariant::isNull() alone does not look inside a Qt 6 string, byte array or date. QString()
    // becomes NULL, while an empty string that is not null stays empty text.
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    case QMetaType::QDateTime:
        return !value.toDateTime().isValid();
    case QMetaType::QDate:
        return !value.toDate().isValid();
    default:
        return value.isNull();
    }
}

int bindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (isNullValue(value))
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    // Unsigned 64-bit values may exceed SQLite's signed integers, so they travel as doubles, exact
    // up to 2^53.
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QDateTime:
        // SQLITE_TRANSIENT makes SQLite copy the text during the call; the temporary byte array is
        // gone right after it.
        return sqlite3_bind_text(statement, index,
            value.toDateTime().toString(Qt::ISODateWithMs).toUtf8().constData(), -1, SQLITE_TRANSIENT);
    case QMetaType::QDate:
        // A date alone is bound as ten characters, which as text sort before any time of the same
        // day.
        return sqlite3_bind_text(statement, index, value.toDate().toString(Qt::ISODate).toUtf8().constData(),
            -1, SQLITE_TRANSIENT);
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(
            statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(
            statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

// SQLite's own wording, told in Italian for the log.
QString describe(const QString &message)
{
    // An optional schema name is dropped: "no such table: main.clienti" yields "clienti".
    static const QRegularExpression noTable(QStringLiteral("^no such table: (?:\\w+\\.)?(.+)$"));
    static const QRegularExpression noColumn(QStringLiteral("^no such column: (.+)$"));
    static const QRegularExpression noFunction(QStringLiteral("^no such function: (.+)$"));
    if (const auto match = noTable.match(message); match.hasMatch())
        return QStringLiteral("Impossibile trovare la tabella '%1' nell'archivio.").arg(match.captured(1));
    if (const auto match = noColumn.match(message); match.hasMatch())
        return QStringLiteral("Il campo '%1' non esiste nell'archivio.").arg(match.captured(1));
    if (const auto match = noFunction.match(message); match.hasMatch())
        return QStringLiteral("Funzione '%1' non definita nell'espressione.").arg(match.captured(1));
    if (message.contains(QLatin1String("syntax error"))
        || message.contains(QLatin1String("incomplete input")))
        return QStringLiteral("Errore di sintassi nell'istruzione SQL (%1).").arg(message);
    // Any other message is kept whole inside a general sentence, so no detail is lost from the
    // log.
    return QStringLiteral("Errore del motore di database: %1.").arg(message);
}

// Leaves a kept statement ready for its next query, however this one ends.
struct StatementReset
{
    void operator()(sqlite3_stmt *statement) const
    {
        // Used as a unique_ptr deleter, but it destroys nothing: the cache still owns the
        // statement. Without the reset, the next bind on a statement already stepped would be
        // refused.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

} // namespace

SqliteConnection::SqliteConnection(const QString &path)
    : m_path(path)
{
    // The destructor does not run when a constructor throws, so the handle is closed here. SQLite
    // may hand one out even when opening fails, and closing a null one does nothing.
    try {
        const int code = sqlite3_open_v2(
            readOnlyUri(path).constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (code != SQLITE_OK)
            fail(code);
        if (!registerSqlExtensions(m_db))
            fail(sqlite3_errcode(m_db));
    } catch (...) {
        sqlite3_close_v2(m_db);
        throw;
    }
}

SqliteConnection::~SqliteConnection()
{
    // Statements go first: with one still open, sqlite3_close_v2() would put off the real close.
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    sqlite3_close_v2(m_db);
}

QByteArray SqliteConnection::readOnlyUri(const QString &path)
{
    // Encoding turns a '?' or '#' in the path into %3F or %23, so neither can cut the file name
    // short. With immutable=1 SQLite does not look for changes, so the file must stay as it is
    // while open.
    return QUrl::fromLocalFile(path).toEncoded() + "?mode=ro&immutable=1";
}

bool SqliteConnection::isDamageCode(int sqliteCode)
{
    // The low byte of an extended code is its primary code: 267 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = sqliteCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void SqliteConnection::fail(int code) const
{
    // There is no handle when SQLite could not even allocate one; the text then comes from the
    // code alone.
    const QString message
        = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
    if (isDamageCode(code))
        throw DamagedSnapshotError(QStringLiteral("La copia di lavoro dell'archivio è danneggiata (%1): "
                                                  "sarà ricreata alla prossima lettura.")
                                       .arg(message));
    if ((code & 0xff) == SQLITE_CANTOPEN)
        throw DatabaseError(
            QStringLiteral("Impossibile aprire la copia di lavoro dell'archivio '%1'.").arg(m_path));
    throw DatabaseError(describe(message));
}

sqlite3_stmt *SqliteConnection::statement(const QString &sql) const
{
    // The key is the exact SQL text, so a different spacing is another statement. Call this with
    // m_mutex held, and never finalize the result: it belongs to the cache.
    if (sqlite3_stmt *kept = m_statements.value(sql))
        return kept;
    sqlite3_stmt *raw = nullptr;
    const QByteArray text = sql.toUtf8();
    const int code = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &raw, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(raw);
        fail(code);
    }
    // Text that is empty or only a comment prepares without error but gives no statement.
    if (!raw)
        throw DatabaseError(QStringLiteral("Istruzione SQL vuota."));
    // Searches may word each query anew: the kept ones stay few.
    if (m_statements.size() >= 32) {
        // All 32 go at once when a new text arrives. None is in use then, because query() holds
        // the lock from fetching a statement until its reset.
        for (sqlite3_stmt *old : std::as_const(m_statements))
            sqlite3_finalize(old);
        m_statements.clear();
    }
    m_statements.insert(sql, raw);
    return raw;
}

Snapshot SqliteConnection::query(const QString &sql, const QVariantList &parameters) const
{
    const std::lock_guard lock(m_mutex);
    sqlite3_stmt *raw = statement(sql);
    // Declared after the lock and so destroyed before it: the statement is reset, even after an
    // exception, before another thread can take it.
    const std::unique_ptr<sqlite3_stmt, StatementReset> reset(raw);
    int code = SQLITE_OK;

    // This is the highest parameter number, not the count of marks: a query that uses ?1 twice
    // needs one value.
    const int expected = sqlite3_bind_parameter_count(raw);
    if (expected != parameters.size())
        throw DatabaseError(
            QStringLiteral("Numero di parametri errato: la query ne richiede %1, ne sono stati forniti %2.")
                .arg(expected)
                .arg(parameters.size()));
    for (int i = 0; i < expected; ++i) {
        // SQLite numbers parameters from 1, the list from 0.
        if ((code = bindValue(raw, i + 1, parameters.at(i))) != SQLITE_OK)
            fail(code);
    }

    // Names and kinds are read before the first step, so a result without rows still has its
    // columns.
    const int columnCount = sqlite3_column_count(raw);
    QStringList columns;
    QVector<ValueKind> kinds;
    for (int i = 0; i < columnCount; ++i) {
        columns.append(QString::fromUtf8(sqlite3_column_name(raw, i)));
        kinds.append(kindOf(sqlite3_column_decltype(raw, i)));
    }

    QVector<QVector<QVariant>> rows;
    while ((code = sqlite3_step(raw)) == SQLITE_ROW) {
        QVector<QVariant> row;
        row.reserve(columnCount);
        for (int i = 0; i < columnCount; ++i)
            row.append(columnValue(raw, i, kinds.at(i)));
        rows.append(std::move(row));
    }
    // The loop also ends on an error. The rows read so far are then dropped, and the caller gets
    // an exception instead of a partial result.
    if (code != SQLITE_DONE)
        fail(code);
    return Snapshot(std::move(columns), std::move(rows));
}
