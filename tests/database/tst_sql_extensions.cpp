/*
 * Runs small SELECT statements on an in-memory SQLite database to check the prefix function and
 * the two collations that registerSqlExtensions adds. Every test and data row gets a fresh
 * connection from init, and scalar binds the parameters and fetches one number. The ordering tests
 * build on compare, which turns the collation into -1, 0 or 1. Prefix matching and ordering are
 * also checked against their C++ counterparts, NamePrefix and plicoraCompare, so the SQL and C++
 * results cannot drift apart.
 */
#include "platform/database/NamePrefix.h"
#include "platform/database/SqlExtensions.h"

#include <QTest>
#include <sqlite3.h>

// plicora_prefix(), COLLATE PLICORA and COLLATE PLICORA_NOCASE, exercised through SQLite itself so
// that both the byte-level fast path and the Unicode path are covered.
class TestSqlExtensions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void prefixMatchesLiterally_data();
    void prefixMatchesLiterally();
    void prefixOfNullIsFalse();
    void noCaseEquality_data();
    void noCaseEquality();
    void orderPutsAccentsWithTheirLetters_data();
    void orderPutsAccentsWithTheirLetters();
    void orderIsATotalOrder();

private:
    QVariant scalar(const char *sql, const QVariantList &parameters);
    int compare(const QString &a, const QString &b);

    // Open only between init and cleanup.
    sqlite3 *m_db = nullptr;
};

void TestSqlExtensions::init()
{
    QCOMPARE(sqlite3_open(":memory:", &m_db), SQLITE_OK);
    // SQLite keeps functions and collations per connection, so each new database has to be given
    // them again.
    QVERIFY(registerSqlExtensions(m_db));
}

void TestSqlExtensions::cleanup()
{
    // SQLite refuses to close a connection that still has unfinished statements, which is why
    // scalar finalizes its own.
    sqlite3_close(m_db);
    m_db = nullptr;
}

// Gives the first column of the first row as a qint64. When the SQL does not compile or yields no
// row the result is an invalid QVariant, which matches no expected number.
QVariant TestSqlExtensions::scalar(const char *sql, const QVariantList &parameters)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        qWarning() << sqlite3_errmsg(m_db);
        return {};
    }
    // SQLITE_STATIC tells SQLite not to copy the text, so the bytes must stay alive until the
    // statement is finalized. Growing the list moves the QByteArray handles but not the bytes they
    // point to.
    QList<QByteArray> texts;
    for (int i = 0; i < parameters.size(); ++i) {
        if (parameters.at(i).isNull()) {
            // SQLite numbers parameters from 1, the list from 0.
            sqlite3_bind_null(statement, i + 1);
        } else {
            texts.append(parameters.at(i).toString().toUtf8());
            sqlite3_bind_text(
                statement, i + 1, texts.last().constData(), int(texts.last().size()), SQLITE_STATIC);
        }
    }
    QVariant result;
    if (sqlite3_step(statement) == SQLITE_ROW)
        result = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return result;
}

// Each text is bound once and used in both comparisons through the numbered parameters. COLLATE
// stands after the right operand and governs the whole comparison: "a" and "b" fail the equality,
// pass the less-than and give -1.
int TestSqlExtensions::compare(const QString &a, const QString &b)
{
    return scalar(
        "SELECT CASE WHEN ?1 = ?2 COLLATE PLICORA THEN 0 WHEN ?1 < ?2 COLLATE PLICORA THEN -1 ELSE 1 END",
        { a, b })
        .toInt();
}

void TestSqlExtensions::prefixMatchesLiterally_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("matches");

    QTest::newRow("same case") << "Rossi & Figli"
                               << "Ro" << true;
    QTest::newRow("other case") << "ROSSI"
                                << "rOs" << true;
    QTest::newRow("accented capital") << "ÈTNA Srl"
                                      << "èt" << true;
    QTest::newRow("typed accent finds the base letter") << "Etna"
                                                        << "èt" << true;
    QTest::newRow("accent folded, name") << "Élite Parrucchieri"
                                         << "elite" << true;
    QTest::newRow("accent folded, both") << "Élite Parrucchieri"
                                         << "élite" << true;
    // With the apostrophe skipped, the name continues with "n" after "loffici", where the prefix
    // has a blank. Letters may not be left out.
    QTest::newRow("accent in the middle") << "L'Officina di Nardò"
                                          << "loffici di nardo" << false;
    QTest::newRow("accent at the end") << "L'Officina di Nardò"
                                       << "lofficina di nardo" << true;
    QTest::newRow("decomposed accent") << "Nardò Srl"
                                       << "nardò s" << true;
    QTest::newRow("apostrophe ignored in name") << "L'Officina di Nardò"
                                                << "loffi" << true;
    QTest::newRow("apostrophe ignored mid-name") << "Dell'Acqua Impianti"
                                                 << "dellacqua" << true;
    // The curly apostrophe takes three bytes in UTF-8 but is skipped just like the ASCII one.
    QTest::newRow("typographic apostrophe") << "Dell’Acqua Impianti"
                                            << "dellacq" << true;
    // Once the apostrophe is ignored nothing is left to match, so this behaves like the empty
    // prefix below.
    QTest::newRow("apostrophe only") << "Rossi"
                                     << "'" << true;
    // Only the apostrophe is dropped: the name reads "dellacqua", and the typed blank finds no
    // partner in it.
    QTest::newRow("blank is not ignored") << "Dell'Acqua Impianti"
                                          << "dell acqua" << false;
    QTest::newRow("ligature is its own letter") << "Æsir"
                                                << "ae" << false;
    QTest::newRow("longer than text") << "Ro"
                                      << "Rossi" << false;
    QTest::newRow("empty prefix") << "Rossi"
                                  << "" << true;
    QTest::newRow("percent is literal") << "100% Bio"
                                        << "100%" << true;
    // This row and the similar ones below hold characters that LIKE or GLOB would treat as
    // patterns. As a LIKE pattern, "100%" would accept "1000 Bio".
    QTest::newRow("percent is no wildcard") << "1000 Bio"
                                            << "100%" << false;
    QTest::newRow("underscore is literal") << "a_b"
                                           << "a_" << true;
    QTest::newRow("underscore is no wildcard") << "axb"
                                               << "a_" << false;
    QTest::newRow("star is literal") << "a*b"
                                     << "a*" << true;
    QTest::newRow("star is no wildcard") << "abc"
                                         << "a*" << false;
    QTest::newRow("question mark is no wildcard") << "ba"
                                                  << "?" << false;
    QTest::newRow("bracket is literal") << "[x] Srl"
                                        << "[x]" << true;
    QTest::newRow("bracket is no class") << "x Srl"
                                         << "[x]" << false;
    QTest::newRow("apostrophe") << "L'Officina"
                                << "l'o" << true;
    QTest::newRow("apostrophe where the name has none") << "Lofficina"
                                                        << "l'o" << true;
    QTest::newRow("double quote") << "\"Il Faro\""
                                  << "\"il" << true;
    QTest::newRow("sql comment and semicolon") << "a;--b"
                                               << "A;--" << true;
    // Without its apostrophes the prefix begins with a blank, and "Rossi" does not.
    QTest::newRow("quote injection") << "Rossi"
                                     << "' OR '1'='1" << false;
    QTest::newRow("non-ASCII after ASCII") << "Caffè Sùbito"
                                           << "CAFFÈ S" << true;
}

void TestSqlExtensions::prefixMatchesLiterally()
{
    QFETCH(QString, text);
    QFETCH(QString, prefix);
    QFETCH(bool, matches);
    // The SQL function yields 0 or 1 as an integer, hence the conversion of the expected bool. The
    // next line puts the same pair through the C++ class.
    QCOMPARE(scalar("SELECT plicora_prefix(?, ?)", { text, prefix }), QVariant(qint64(matches)));
    QCOMPARE(NamePrefix(prefix).matches(text), matches);
}

// A null on either side counts as no match. That sets a null prefix apart from an empty one, which
// matches.
void TestSqlExtensions::prefixOfNullIsFalse()
{
    QCOMPARE(scalar("SELECT plicora_prefix(?, ?)", { QVariant(), QStringLiteral("a") }), QVariant(qint64(0)));
    QCOMPARE(scalar("SELECT plicora_prefix(?, ?)", { QStringLiteral("a"), QVariant() }), QVariant(qint64(0)));
}

void TestSqlExtensions::noCaseEquality_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("SI si") << "SI"
                           << "si" << true;
    QTest::newRow("Si SI") << "Si"
                           << "SI" << true;
    // SQLite's built-in NOCASE folds ASCII letters only and would keep these two apart.
    QTest::newRow("accented capital") << "PERCHÉ"
                                      << "perché" << true;
    QTest::newRow("accent counts") << "SI"
                                   << "SÌ" << false;
    QTest::newRow("trailing blank counts") << "SI"
                                           << "SI " << false;
    QTest::newRow("other text") << "SI"
                                << "NO" << false;
}

void TestSqlExtensions::noCaseEquality()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, equal);
    QCOMPARE(scalar("SELECT ? = ? COLLATE PLICORA_NOCASE", { a, b }), QVariant(qint64(equal)));
}

void TestSqlExtensions::orderPutsAccentsWithTheirLetters_data()
{
    QTest::addColumn<QStringList>("sorted");

    QTest::newRow("letter case ignored") << QStringList { "alfa", "Beta", "charlie", "DELTA" };
    QTest::newRow("accented with base letter") << QStringList { "Abete", "Àncora", "Azzurra", "Elena", "Èrba",
        "Ettore", "Oliva", "Òmero", "Ostuni" };
    // Base letters decide first, so every form of "citta" precedes "Cittadella". Among equal
    // letters the accent decides next, and letter case last: "citta" therefore comes before
    // "CITTÀ".
    QTest::newRow("unaccented first, then capitals first")
        << QStringList { "CITTA", "Citta", "citta", "CITTÀ", "Città", "Cittadella" };
    QTest::newRow("cedilla and tilde")
        << QStringList { "Cabras", "Çanakkale", "Cuneo", "Ñandú", "Nardò", "Novoli" };
    // A blank sorts before any letter, which puts "A Srl" before "Ab" and "AB Srl" before "Abc".
    QTest::newRow("digits and spaces before letters")
        << QStringList { "1 Srl", "A Srl", "Ab", "AB Srl", "Abc" };
}

void TestSqlExtensions::orderPutsAccentsWithTheirLetters()
{
    QFETCH(QStringList, sorted);
    QStringList shuffled = sorted;
    // Starting from the reverse order puts every pair the wrong way round, so the sort cannot pass
    // by leaving the list alone.
    std::reverse(shuffled.begin(), shuffled.end());
    // std::sort may reorder equal elements, but different texts never compare equal in this
    // collation, so only one result is possible.
    std::sort(shuffled.begin(), shuffled.end(),
        [this](const QString &a, const QString &b) { return compare(a, b) < 0; });
    QCOMPARE(shuffled, sorted);
}

// A collation SQLite can index must be antisymmetric, transitive and equal
// only for identical texts, for ASCII and non-ASCII texts alike.
void TestSqlExtensions::orderIsATotalOrder()
{
    // Contains texts that are easily taken for equal: é as one character and as e with a combining
    // accent, the Kelvin sign and the letter K, ß and ss. The empty text and a lone blank are
    // included too.
    const QStringList texts { "a", "A", "à", "À", "ab", "Ab", "àb", "a b", "b", "B", "e", "é", "É", "è", "ex",
        "", " ", "1", "z", "Z", "ß", "ss", "ø", "o", "e\u0301", "Ärger", "arger", "Kelvin", "\u212Aelvin" };
    for (const QString &a : texts) {
        for (const QString &b : texts) {
            const int ab = compare(a, b);
            QCOMPARE(compare(b, a), -ab);
            QCOMPARE(ab == 0, a == b);
            // plicoraCompare is only asked for its sign, which must agree with the collation seen
            // through SQL.
            QCOMPARE(ab, plicoraCompare(a, b) < 0 ? -1 : (plicoraCompare(a, b) > 0 ? 1 : 0));
            // With 29 texts this visits 24389 triples; the last comparison is made only where a <=
            // b and b <= c hold.
            for (const QString &c : texts) {
                if (ab <= 0 && compare(b, c) <= 0)
                    QVERIFY2(compare(a, c) <= 0, qPrintable(a + QLatin1Char('|') + b + QLatin1Char('|') + c));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestSqlExtensions)
#include "tst_sql_extensions.moc"
