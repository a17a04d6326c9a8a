// "Invio per e-mail" and "Impostazioni posta" driven with the mouse and the
// keyboard against a real SMTP server (aiosmtpd: STARTTLS, AUTH), the letters
// made as PDFs by the real LibreOffice.
#include "app/core/SessionPasswords.h"
#include "app/core/SessionTokens.h"
#include "app/ui/MailSendDialog.h"
#include "app/ui/MailSettingsDialog.h"
#include "archive/core/Archive.h"
#include "designer/widgets/FieldTree.h"
#include "merge/core/MarkerCatalogue.h"
#include "merge/mail/MailSettings.h"
#include "platform/core/QtSettingsStore.h"
#include "platform/mail/PasswordSource.h"
#include "platform/office/LibreOffice.h"
#include "tests/support/FakeServices.h"
#include "tests/support/FixtureArchive.h"
#include "tests/support/mail/FollowingBrowser.h"
#include "tests/support/mail/MailTestServers.h"
#include "tests/support/odf/OdfFixture.h"
#include "tests/support/office/FakeOffice.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Drives the two mail dialogs with simulated clicks and keystrokes, then compares what the widgets
// show with what the test servers received. initTestCase builds one certificate, archive and
// letter prototype shared by the whole class, and init empties the recorded messages, settings and
// session passwords before each test. A typical test starts a server, lets storeSettings write its
// address and password, builds a dialog with makeDialog, clicks a button and waits in waitForEnd.
// The server has to start before the settings are written, because they take its address. The
// dialogs hold pointers to members of the test class, so no dialog may outlive the test that made
// it.
const QString user = QStringLiteral("ufficio");
const QString password = QStringLiteral("s3greta-di-prova");
// Limits for polling, not fixed delays: a wait ends as soon as its condition holds. The longer one
// covers runs and previews in which the office has to convert letters to PDF.
constexpr int serverWaitMs = 30000;
constexpr int runWaitMs = 180000;

// Finds a descendant at any depth by object name and by type, so a widget that exists with another
// class counts as not found. qFatal ends the whole program, which is why callers use the result
// without a null check.
template <typename T = QWidget> T *control(QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// A disabled button would swallow the click and the test would fail much later, so its state is
// checked first. The macro returns from this helper alone: the failure is recorded, but the
// calling test goes on with its next statement.
void click(QWidget &window, const char *name)
{
    QWidget *button = control(window, name);
    QVERIFY2(button->isEnabled(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Replaces what a field holds with `text`, typed.
void type(QWidget &window, const char *name, const QString &text)
{
    // The click gives the field the focus, Ctrl+A and Delete empty it, and the text then arrives
    // key by key, so the dialog reacts as it does to a user. Setting the text directly would skip
    // those key events.
    QWidget *field = control(window, name);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// Gives each recipient just the client's id and leaves the other members at their defaults. A test
// that must name the equipment in advance builds its Recipient by hand.
QList<Recipient> lettersOf(const QList<qint64> &clients)
{
    QList<Recipient> letters;
    for (const qint64 id : clients)
        letters.append({ ClientId(QString::number(id)) });
    return letters;
}

// Sorted because letters may arrive in another order than they were queued, so expected lists must
// be alphabetical too. Duplicates are kept: a letter sent twice makes the list longer and the
// comparison fails.
QStringList recipientsOf(const QList<SmtpTestServer::Received> &received)
{
    QStringList all;
    for (const SmtpTestServer::Received &message : received)
        all += message.recipients;
    all.sort();
    return all;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init before each test
// function and each data row. Plain private methods are helpers and are not run as tests.
class TestMailWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void settingsTest_data();
    void settingsTest();
    void passwordKeptInMemoryWithoutKeyring();
    void previewForTwoRecipients();
    void runPausedResumedAndStopped();
    void retrySendsOnlyTheFailed();
    void equipmentAskedAsInTheLetterRun();
    void refusedLoginStopsBeforeAnyLetter();
    void markersTypedWrongInTheTexts();
    void signInFromTheSettingsThenSend();
    void receiptsShownAndUndeliveredPrintedOnce();
    void textsRememberedPerPrototype();
    void testMessageToTheSender();
    void retryWaitShownAndEndedByStop();
    void sentCopyInTheImapFolder();

private:
    // Returns false when the server cannot be started here, which the tests turn into a skip and
    // not a failure.
    bool startSmtp(SmtpTestServer &server, SmtpTestServer::Options options = {});
    void fillSettingsDialog(MailSettingsDialog &dialog, const SmtpTestServer &server, const QString &secret);
    // The settings of `server`, stored as the settings dialog stores them.
    void storeSettings(const SmtpTestServer &server, const QString &secret = password);
    // A new journal unless `journal` names one.
    std::unique_ptr<MailSendDialog> makeDialog(
        const QList<Recipient> &letters, const QString &prototype = {}, QString journal = {});
    std::unique_ptr<MailSendDialog> makeDialog(const QList<qint64> &clients);
    // Waits for the run in hand to end.
    void waitForEnd(MailSendDialog &dialog);

    // Declared first and therefore destroyed last: the archives below are closed before the
    // directory holding their files is removed.
    QTemporaryDir m_work;
    TestCertificate m_certificate;
    QString m_archivePath;
    QString m_prototype;
    std::optional<Archive> m_archive;
    std::optional<Archive> m_run;
    FakeMessageBox m_messages;
    FakeFileChooser m_files;
    FakeFileViewer m_viewer;
    FakeSettingsStore m_settings;
    FakeOffice m_office;
    // Has to stay above m_passwords, which is built on it, so that it is destroyed after it.
    SystemKeyring m_keyring;
    std::unique_ptr<SessionPasswords> m_passwords;
    // Not owned. makeDialog copies the pointer into each dialog's services, and init does not
    // reset it, so a test that points it at a local object must set it back to null itself.
    SessionTokens *m_tokens = nullptr; // the logins by token of the dialogs made, if any
    // Counts over the whole class and is not reset by init, so each dialog made without a journal
    // name gets a file that no earlier test has written to.
    int m_journals = 0;
    QStringList m_asked; // the clients the equipment chooser was asked for
    // Handed back by the equipment callback on each call. A test fills its row to stand for the
    // user's choice; init sets it back to the default.
    EquipmentChoice m_equipmentAnswer;
};

void TestMailWindow::initTestCase()
{
    QVERIFY(m_work.isValid());
    // Receives the reason when a preparation step fails. A skip inside initTestCase skips all the
    // tests of the class, not just this function.
    QString error;
    // No desktop keyring in the tests: what the window does without one.
    if (!prepareMailTests(m_work.path(), m_certificate, error))
        QSKIP(qPrintable(error));

    m_archivePath = m_work.filePath(QStringLiteral("clienti.sqlite"));
    // Builds one equipment row. The autoid is what a Recipient can carry to name its piece in
    // advance, as the equipment test does.
    const auto piece = [](qint64 client, qint64 autoid, const char *model) {
        FixtureArchive::Equipment row;
        row.clienteId = client;
        row.autoid = autoid;
        row.modello = QString::fromUtf8(model);
        return row;
    };
    // The name and the e-mail address are the values the tests look at; the remaining fields stay
    // empty.
    const auto client = [](qint64 id, const char *name, const char *email) {
        return FixtureArchive::Client { id, QString::fromUtf8(name), false, {}, QString::fromUtf8(email), {},
            {}, {} };
    };
    // Each client has a part to play: 3 has no address, 4 has one without an "@", 5 has the
    // address that one test makes the server refuse, and 9 owns two pieces of equipment. The
    // others are ordinary recipients. Several tests expect exact counts, so changing a client here
    // changes their expected texts.
    QVERIFY2(FixtureArchive::create(m_archivePath,
                 { client(1, "Alfa Srl", "alfa@esempio.it"), client(2, "Beta SpA", "beta@esempio.it"),
                     client(3, "Gamma", ""), client(4, "Delta", "delta at esempio"),
                     client(5, "Epsilon", "rifiuto@esempio.it"), client(6, "Zeta", "zeta@esempio.it"),
                     client(7, "Eta", "eta@esempio.it"), client(8, "Theta", "theta@esempio.it"),
                     client(9, "Iota", "iota@esempio.it") },
                 { piece(9, 1, "Caldaia"), piece(9, 2, "Pompa") }, &error),
        qPrintable(error));
    // The letter merges the client's name, so the text of a finished PDF or of a document opened
    // in the office tells whose letter it is.
    m_prototype = m_work.filePath(QStringLiteral("Avviso.odt"));
    OdfFixture::letter({ QStringLiteral("Gentile //RagioneSociale\\\\"), QStringLiteral("ecco l'avviso.") })
        .write(m_prototype);
    m_archive.emplace(m_archivePath);
    m_run.emplace(m_archive->forRun());
}

void TestMailWindow::init()
{
    // These fakes record over the life of the class, so what a test counts must start from
    // nothing. m_office and m_files are left as they are: a test that counts office documents has
    // to allow for earlier ones.
    m_messages.shown.clear();
    // False declines whatever the dialog asks. A test that wants a question accepted sets it to
    // true just before the click.
    m_messages.answer = false;
    m_viewer.opened.clear();
    m_viewer.onOpen = {}; // a test's own, which may hold its locals
    m_settings.values.clear();
    // A new object for each test, so a password remembered by one cannot log in for the next.
    m_passwords = std::make_unique<SessionPasswords>(m_keyring);
    m_asked.clear();
    m_equipmentAnswer = {};
}

bool TestMailWindow::startSmtp(SmtpTestServer &server, SmtpTestServer::Options options)
{
    return startSmtpIn(server, m_work.path(), m_certificate, user, password, options);
}

void TestMailWindow::fillSettingsDialog(
    MailSettingsDialog &dialog, const SmtpTestServer &server, const QString &secret)
{
    // The dialog has separate fields for host and port while the server gives a single address, so
    // it is taken apart here. The port has to be read from the running server.
    const QUrl url(server.url());
    type(dialog, "TextServer", url.host());
    // One Down key moves from the first entry to the second. The comparison after it catches a
    // changed order of entries, or a dialog that opened with stored settings and so started from
    // another entry.
    auto *security = control<QComboBox>(dialog, "ComboSicurezza");
    security->setFocus();
    QTest::keyClick(security, Qt::Key_Down); // STARTTLS
    QCOMPARE(security->currentText(), QStringLiteral("STARTTLS"));
    type(dialog, "TextPorta", QString::number(url.port()));
    type(dialog, "TextUtente", user);
    type(dialog, "TextPassword", secret);
    type(dialog, "TextIndirizzoMittente", QStringLiteral("ufficio@plicora.example"));
    // The server presents a certificate made for the tests, which no system store knows, so the
    // dialog must be told to accept it as an authority. Without this the STARTTLS handshake would
    // fail before any login.
    type(dialog, "TextFileCA", m_certificate.certificate);
}

void TestMailWindow::storeSettings(const SmtpTestServer &server, const QString &secret)
{
    // Writes a whole new MailSettings, so folders for receipts or sent copies have to be added
    // after this call.
    MailSettings settings;
    settings.server = server.url();
    settings.user = user;
    settings.senderName = QStringLiteral("Ufficio");
    settings.senderAddress = QStringLiteral("ufficio@plicora.example");
    settings.caFile = m_certificate.certificate;
    settings.save(m_settings);
    // Filed under the same server address and user as the settings, since the password is looked
    // up by those two. A test passes another secret to get a login that the server refuses.
    QVERIFY(!m_passwords->remember(settings.server, user, secret).isEmpty());
}

std::unique_ptr<MailSendDialog> TestMailWindow::makeDialog(const QList<qint64> &clients)
{
    return makeDialog(lettersOf(clients));
}

std::unique_ptr<MailSendDialog> TestMailWindow::makeDialog(
    const QList<Recipient> &letters, const QString &prototype, QString journal)
{
    // The first unnamed journal is Invii-1.sqlite, the next Invii-2.sqlite. Passing a name lets
    // two dialogs share one journal, which is how a run is resumed in a second window.
    if (journal.isEmpty())
        journal = m_work.filePath(QStringLiteral("Invii-%1.sqlite").arg(++m_journals));
    // The services carry raw pointers to members of this object. m_passwords is replaced by init,
    // so a dialog kept beyond its test would be left with a dangling pointer.
    MailSendDialog::Services services;
    services.settings = &m_settings;
    services.passwords = m_passwords.get();
    services.tokens = m_tokens;
    services.messages = &m_messages;
    services.files = &m_files;
    services.viewer = &m_viewer;
    // The office has two roles here. This fake records the documents opened for the user to print,
    // while makeOffice below supplies the real LibreOffice that turns letters into PDFs.
    services.office = &m_office;
    services.makeOffice = &LibreOffice::numbered;
    // Stands in for the equipment chooser without opening a window: it notes which client was
    // asked about, so a test can tell whether the question came up at all, and returns the
    // prepared answer.
    services.chooseEquipment = [this](QWidget *, const Archive &, const QString &clientId, const QString &) {
        m_asked.append(clientId);
        return m_equipmentAnswer;
    };
    services.journalPath = journal;
    auto dialog = std::make_unique<MailSendDialog>(
        services, *m_archive, *m_run, prototype.isEmpty() ? m_prototype : prototype, letters);
    // Simulated mouse clicks need a window that is on screen and laid out. A failure is just
    // logged, because QVERIFY contains a plain return and cannot be used in a function that
    // returns a value.
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        qWarning("dialog not exposed");
    return dialog;
}

void TestMailWindow::waitForEnd(MailSendDialog &dialog)
{
    // The send button is disabled while a run or a test message is under way and enabled again at
    // its end. The condition is tested at once, so if the click before started nothing, this
    // returns immediately instead of failing.
    QTRY_VERIFY_WITH_TIMEOUT(control(dialog, "CmdInvia")->isEnabled(), runWaitMs);
}

void TestMailWindow::settingsTest_data()
{
    // The outcome is compared with the beginning of the label, so any detail the dialog adds after
    // it does not matter.
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("good login") << password << true << QStringLiteral("Impostazioni corrette");
    QTest::newRow("refused login") << QStringLiteral("sbagliata") << true
                                   << QStringLiteral("Accesso rifiutato");
    QTest::newRow("nobody listening") << password << false << QStringLiteral("Server non raggiungibile");
}

void TestMailWindow::settingsTest()
{
    QFETCH(QString, secret);
    QFETCH(bool, serverUp);
    QFETCH(QString, outcome);
    // Started even for the row where nobody listens: stopping it afterwards leaves a real address
    // and port with no one behind them, so the connection attempt fails.
    SmtpTestServer server;
    if (!startSmtp(server))
        QSKIP("aiosmtpd cannot run here");
    if (!serverUp)
        server.stop();

    // The services are filled by position. The two nulls stand where the sign-in test passes its
    // tokens and its browser; these settings log in with a password and need neither.
    MailSettingsDialog dialog(
        { &m_settings, m_passwords.get(), &m_messages, &m_files, nullptr, nullptr, &m_viewer });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    fillSettingsDialog(dialog, server, secret);
    click(dialog, "CmdProva");
    // The test button is disabled while the check runs, so the label is read after the button is
    // enabled again. Reading it earlier could catch a text from before the outcome.
    auto *shown = control<QLabel>(dialog, "LabelEsito");
    QTRY_VERIFY_WITH_TIMEOUT(control(dialog, "CmdProva")->isEnabled(), serverWaitMs);
    QVERIFY2(shown->text().startsWith(outcome), qPrintable(shown->text()));
    // All of it in sight, above the buttons.
    QTRY_VERIFY(shown->geometry().bottom() < control(dialog, "CmdSalva")->parentWidget()->geometry().top());
    // heightForWidth gives the height the wrapped text needs at the label's present width. A
    // smaller label would cut off its last lines.
    QVERIFY(shown->height() >= shown->heightForWidth(shown->width()));
    // Nothing was sent, and nothing stored until "Salva".
    QVERIFY(server.received().isEmpty());
    QVERIFY(m_settings.values.isEmpty());
}

void TestMailWindow::passwordKeptInMemoryWithoutKeyring()
{
    SmtpTestServer server;
    if (!startSmtp(server))
        QSKIP("aiosmtpd cannot run here");
    // The real store and not the fake, so that the file it writes can be opened below and searched
    // byte by byte.
    QtSettingsStore settings;
    {
        MailSettingsDialog dialog(
            { &settings, m_passwords.get(), &m_messages, &m_files, nullptr, nullptr, &m_viewer });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // No password saved yet: none to keep "(invariata)".
        QVERIFY(control<QLineEdit>(dialog, "TextPassword")->placeholderText().isEmpty());
        fillSettingsDialog(dialog, server, password);
        click(dialog, "CmdSalva");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    // The dialog said where the password went.
    QCOMPARE(m_messages.shown.size(), 1);
    QVERIFY2(
        m_messages.shown[0].text.contains(QStringLiteral("in memoria solo fino alla chiusura di Plicora")),
        qPrintable(m_messages.shown[0].text));

    // The settings are stored, the password is not, in any form.
    const MailSettings stored = MailSettings::load(settings);
    QCOMPARE(stored.server, server.url());
    QCOMPARE(stored.user, user);
    // This QSettings object serves to find out where the store's file lies. It must use the same
    // two names as the store, or another file would be examined.
    const QString file = QSettings(QStringLiteral("Plicora"), QStringLiteral("Posta")).fileName();
    QFile conf(file);
    QVERIFY2(conf.open(QIODevice::ReadOnly), qPrintable(file));
    const QByteArray content = conf.readAll();
    // Finding the user name proves that the right file was read and the settings reached it.
    // Without this check, the two absences tested next would also hold for an unrelated file.
    QVERIFY(content.contains(user.toUtf8()));
    QVERIFY(!content.contains(password.toUtf8()));
    QVERIFY(!content.contains(password.toUtf8().toBase64()));

    // This session still has it: the test of the settings logs in with it.
    QCOMPARE(m_passwords->password(stored.server, user, nullptr), std::optional<QString>(password));
    // A second dialog over the same session. Its password field is left empty, so the successful
    // login further down can come only from the remembered password.
    MailSettingsDialog again(
        { &settings, m_passwords.get(), &m_messages, &m_files, nullptr, nullptr, &m_viewer });
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QVERIFY(control<QLabel>(again, "LabelPassword")->text().contains(QStringLiteral("solo in memoria")));
    QCOMPARE(control<QLineEdit>(again, "TextPassword")->placeholderText(), QStringLiteral("(invariata)"));
    // The note about where the password is kept can wrap over several lines, and must still end
    // above the next field. It is polled because the layout may settle after the window appears.
    QTRY_VERIFY(control(again, "LabelPassword")->geometry().bottom()
        < control(again, "TextNomeMittente")->geometry().top());
    click(again, "CmdProva");
    QTRY_VERIFY_WITH_TIMEOUT(control(again, "CmdProva")->isEnabled(), serverWaitMs);
    QVERIFY2(control<QLabel>(again, "LabelEsito")->text().startsWith(QStringLiteral("Impostazioni corrette")),
        qPrintable(control<QLabel>(again, "LabelEsito")->text()));
}

void TestMailWindow::previewForTwoRecipients()
{
    // Clients 1 and 2 have usable addresses, 3 has none and 4 has "delta at esempio", which gives
    // the counts 2, 1 and 1.
    const std::unique_ptr<MailSendDialog> dialog = makeDialog({ 1, 2, 3, 4 });
    QCOMPARE(control<QLabel>(*dialog, "LabelConteggi")->text(),
        QStringLiteral("con indirizzo 2, senza indirizzo 1, indirizzo non valido 1"));

    type(*dialog, "TextOggetto", QStringLiteral("Avviso per //RagioneSociale\\\\"));
    // The attachment's name from the field tree: a double click types the
    // field's marker where the cursor was.
    type(*dialog, "TextAllegato", QStringLiteral("Lettera "));
    auto *tree = control<FieldTree>(*dialog, "TreeCampi");
    // The wildcard with a recursive match collects the items at every depth. The wanted one is
    // then picked by its marker, since the text shown in the tree may differ from it.
    const QList<QTreeWidgetItem *> items
        = tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
    const auto name = std::find_if(items.cbegin(), items.cend(), [](const QTreeWidgetItem *item) {
        return FieldTree::markerOf(item) == QStringLiteral("//RagioneSociale\\\\");
    });
    QVERIFY(name != items.cend());
    // visualItemRect is in viewport coordinates and is of use for clicking only when the item is
    // in view, hence the scroll first. The clicks go to the viewport because that is the widget of
    // an item view that receives the mouse.
    tree->scrollToItem(*name);
    const QPoint at = tree->visualItemRect(*name).center();
    // Qt's item views accept a double click on the item that was pressed just before. The single
    // click sets that item; without it the double click may count as a mere press.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(
        control<QLineEdit>(*dialog, "TextAllegato")->text(), QStringLiteral("Lettera //RagioneSociale\\\\"));

    // Compares the whole preview of one recipient. The message text must name the attachment too,
    // so all parts are checked to have moved to the same client.
    const auto shows = [&](const QString &to, const QString &subject, const QString &attachment) {
        QCOMPARE(control<QLabel>(*dialog, "LabelAnteprimaA")->text(), to);
        QCOMPARE(control<QLabel>(*dialog, "LabelAnteprimaOggetto")->text(), subject);
        QCOMPARE(control<QLabel>(*dialog, "LabelAnteprimaAllegato")->text(), attachment);
        QVERIFY(control<QPlainTextEdit>(*dialog, "TextAnteprimaTesto")->toPlainText().contains(attachment));
    };
    shows(QStringLiteral("alfa@esempio.it"), QStringLiteral("Avviso per Alfa Srl"),
        QStringLiteral("Lettera Alfa Srl.pdf"));
    // The first recipient has none before it. Moving on shows "2 di 4", so the position counts all
    // four clients, including the two that cannot be mailed.
    QVERIFY(!control(*dialog, "CmdPrecedente")->isEnabled());
    click(*dialog, "CmdSuccessivo");
    shows(QStringLiteral("beta@esempio.it"), QStringLiteral("Avviso per Beta SpA"),
        QStringLiteral("Lettera Beta SpA.pdf"));
    QCOMPARE(control<QLabel>(*dialog, "LabelPosizione")->text(), QStringLiteral("2 di 4: Beta SpA"));

    // That letter's PDF, made by the office, opened in the viewer.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the PDF back");
    // Filled by the hook below, which captures it by reference, so the PDF is read at the moment
    // the dialog opens it. The "-" argument makes pdftotext write to its standard output.
    QString text;
    m_viewer.onOpen = [&text](const QString &path) {
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
        pdftotext.waitForFinished();
        text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    };
    click(*dialog, "CmdApriPdf");
    // The PDF is made after the click has returned, so the opening is awaited with the long limit.
    QTRY_COMPARE_WITH_TIMEOUT(m_viewer.opened.size(), 1, runWaitMs);
    QVERIFY2(m_messages.shown.isEmpty(), qPrintable(m_messages.shown.value(0).text));
    QVERIFY(m_viewer.opened[0].endsWith(QStringLiteral("Lettera Beta SpA.pdf")));
    QVERIFY2(text.contains(QStringLiteral("Gentile Beta SpA")), qPrintable(text));
    // The letter must belong to the previewed client: one made for the first client would contain
    // this name.
    QVERIFY(!text.contains(QStringLiteral("Alfa")));
}

void TestMailWindow::runPausedResumedAndStopped()
{
    SmtpTestServer::Options slow;
    // Each message takes at least this long at the server, which leaves time for the pause and the
    // two stops to land before the five letters are through.
    slow.delaySeconds = 0.7;
    SmtpTestServer server;
    if (!startSmtp(server, slow))
        QSKIP("aiosmtpd cannot run here");
    storeSettings(server);
    // Alphabetical, to match recipientsOf. In order of client id, zeta (6) would come before eta
    // (7).
    const QStringList everyone { QStringLiteral("alfa@esempio.it"), QStringLiteral("beta@esempio.it"),
        QStringLiteral("eta@esempio.it"), QStringLiteral("theta@esempio.it"),
        QStringLiteral("zeta@esempio.it") };
    const QList<qint64> clients { 1, 2, 6, 7, 8 };
    // A fixed name, so that the second dialog further down opens the same journal and knows what
    // already went.
    const QString journal = m_work.filePath(QStringLiteral("Invii-pausa.sqlite"));
    const std::unique_ptr<MailSendDialog> dialog = makeDialog(lettersOf(clients), {}, journal);
    auto *progress = control<QProgressBar>(*dialog, "ProgressInvio");
    auto *pause = control<QPushButton>(*dialog, "CmdPausa");

    click(*dialog, "CmdInvia");
    QVERIFY(!control(*dialog, "CmdInvia")->isEnabled());
    // Pausing waits for a first finished letter, so that the run is really under way and not still
    // preparing.
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() >= 1, runWaitMs);
    click(*dialog, "CmdPausa");
    QCOMPARE(pause->text(), QStringLiteral("Riprendi"));
    // The message in flight may still arrive; then nothing more.
    QTest::qWait(2500);
    // Whatever letter ended meanwhile, the line still says the run is paused.
    QVERIFY2(control<QLabel>(*dialog, "LabelCorrente")->text().startsWith(QStringLiteral("In pausa")),
        qPrintable(control<QLabel>(*dialog, "LabelCorrente")->text()));
    // Counted after the first wait, when a message in flight has had time to land. The following 2
    // seconds are almost three times the server's 0.7 second delay, so a run still going would
    // raise the count.
    const qsizetype whilePaused = server.received().size();
    QTest::qWait(2000);
    QCOMPARE(server.received().size(), whilePaused);
    QVERIFY(whilePaused < everyone.size());

    click(*dialog, "CmdPausa");
    QCOMPARE(pause->text(), QStringLiteral("Pausa"));
    QTRY_VERIFY_WITH_TIMEOUT(server.received().size() > whilePaused, serverWaitMs);
    // Closing asks first; "No" leaves the run going.
    dialog->close();
    // The question came once and was declined, as init leaves the answer at false. The checks that
    // follow show that the window stayed open and the run went on.
    QCOMPARE(m_messages.shown.size(), 1);
    QVERIFY(m_messages.shown[0].text.startsWith(QStringLiteral("L'invio è in corso. Interromperlo")));
    QVERIFY(dialog->isVisible());
    QVERIFY(!control(*dialog, "CmdInvia")->isEnabled());
    click(*dialog, "CmdInterrompi");
    waitForEnd(*dialog);
    // Read after the run has ended, so no message is still on its way and the count is final for
    // the comparisons below.
    const qsizetype beforeStop = server.received().size();
    QVERIFY2(beforeStop < everyone.size(), "the run was not stopped");
    // The letters the stop left are counted as not sent, everywhere alike,
    // and the bar stays where the run ended.
    const qsizetype left = everyone.size() - beforeStop;
    // With 3 of the 5 letters delivered, left is 2: this line must speak of 2 letters not sent,
    // the summary must begin "Inviati 3, non inviati 2," and the list must have 2 rows.
    const QString ended = control<QLabel>(*dialog, "LabelCorrente")->text();
    QVERIFY2(ended.contains(QStringLiteral("Invio interrotto")), qPrintable(ended));
    QVERIFY2(
        ended.contains(QStringLiteral("%1 lettere non sono state inviate").arg(left)), qPrintable(ended));
    QVERIFY2(control<QLabel>(*dialog, "LabelRiepilogo")
                 ->text()
                 .startsWith(QStringLiteral("Inviati %1, non inviati %2,").arg(beforeStop).arg(left)),
        qPrintable(control<QLabel>(*dialog, "LabelRiepilogo")->text()));
    QCOMPARE(control<QListWidget>(*dialog, "ListNonInviati")->count(), left);
    QVERIFY(progress->value() < progress->maximum());

    // Sending the same again resumes: what went is said and skipped.
    click(*dialog, "CmdInvia");
    QTRY_VERIFY2(!control<QLabel>(*dialog, "LabelNota")->text().isEmpty(), "no note");
    QVERIFY2(control<QLabel>(*dialog, "LabelNota")
                 ->text()
                 .startsWith(QStringLiteral("%1 lettere già inviate in questo invio: saltate (invio del ")
                                 .arg(beforeStop)),
        qPrintable(control<QLabel>(*dialog, "LabelNota")->text()));
    // Closed with "Sì" half way: the run stops, the dialog closes, and a new
    // one on the same letters finishes the run.
    m_messages.answer = true;
    dialog->close();
    // The count includes the question asked at the first close, so two means that this close asked
    // once more. The window stays visible until the run has actually stopped, hence the wait for
    // it to disappear.
    QCOMPARE(m_messages.shown.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), runWaitMs);
    const qsizetype beforeClose = server.received().size();
    QVERIFY2(beforeClose < everyone.size(), "the run was not stopped by closing");
    const std::unique_ptr<MailSendDialog> again = makeDialog(lettersOf(clients), {}, journal);
    click(*again, "CmdInvia");
    QTRY_VERIFY2(!control<QLabel>(*again, "LabelNota")->text().isEmpty(), "no note");
    QVERIFY2(control<QLabel>(*again, "LabelNota")
                 ->text()
                 .startsWith(QStringLiteral("%1 lettere già inviate in questo invio").arg(beforeClose)),
        qPrintable(m_messages.shown.last().text));
    waitForEnd(*again);
    // Each address must be there exactly once after the runs of both dialogs: a letter skipped by
    // mistake would shorten the list, and one sent again would lengthen it.
    QCOMPARE(recipientsOf(server.received()), everyone);
}

void TestMailWindow::retrySendsOnlyTheFailed()
{
    SmtpTestServer::Options refusing;
    // One reply is queued for this address, so the first attempt is refused and the next one is
    // accepted. That is what lets the retry below succeed.
    refusing.replies.insert(
        QStringLiteral("rifiuto@esempio.it"), { QStringLiteral("550 5.1.1 Casella inesistente") });
    SmtpTestServer server;
    if (!startSmtp(server, refusing))
        QSKIP("aiosmtpd cannot run here");
    storeSettings(server);
    // One letter that goes, one that is refused and one without an address. The last two both
    // appear in the list of letters not sent, with the refused one first.
    const std::unique_ptr<MailSendDialog> dialog = makeDialog({ 1, 5, 3 });

    click(*dialog, "CmdInvia");
    waitForEnd(*dialog);
    // With the outcome shown, the window as short as it goes: the preview's
    // rows still one under the other.
    dialog->resize(dialog->width(), 100);
    QTRY_VERIFY(control(*dialog, "LabelAnteprimaAllegato")->geometry().top()
        >= control(*dialog, "TextAnteprimaTesto")->geometry().bottom());
    // The server records accepted messages, so the refused letter is absent here and turns up
    // after the retry. The first client's address must then still appear just once.
    QCOMPARE(recipientsOf(server.received()), QStringList { QStringLiteral("alfa@esempio.it") });
    // The letter travels as the office's PDF.
    QVERIFY(server.received().constFirst().message.contains("Content-Type: application/pdf"));
    QCOMPARE(control<QLabel>(*dialog, "LabelRiepilogo")->text(),
        QStringLiteral(
            "Inviati 1, non inviati 1, senza indirizzo 1, indirizzo non valido 0, da verificare 0"));
    auto *notSent = control<QListWidget>(*dialog, "ListNonInviati");
    QCOMPARE(notSent->count(), 2);
    QVERIFY2(notSent->item(0)->text().contains(QStringLiteral("rifiutato: 550 5.1.1 Casella inesistente")),
        qPrintable(notSent->item(0)->text()));

    click(*dialog, "CmdRiprova");
    waitForEnd(*dialog);
    QCOMPARE(recipientsOf(server.received()),
        (QStringList { QStringLiteral("alfa@esempio.it"), QStringLiteral("rifiuto@esempio.it") }));
    QCOMPARE(control<QLabel>(*dialog, "LabelRiepilogo")->text(),
        QStringLiteral(
            "Inviati 2, non inviati 0, senza indirizzo 1, indirizzo non valido 0, da verificare 0"));
    // The client without an address remains undelivered, but that does not count as something to
    // retry.
    QVERIFY(!control(*dialog, "CmdRiprova")->isEnabled());

    // The report, one row a letter, as an Italian spreadsheet opens it:
    // semicolons and a byte order mark.
    m_files.saveAnswer = m_work.filePath(QStringLiteral("resoconto.csv"));
    click(*dialog, "CmdSalvaResoconto");
    QFile report(m_files.saveAnswer);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QByteArray content = report.readAll();
    // The literal is split in two because a hexadecimal escape takes in every hex digit that
    // follows: written together, the "c" of "cliente" would become part of \xBF.
    QVERIFY(content.startsWith("\xEF\xBB\xBF"
                               "cliente;ragione sociale;"));
    const QList<QByteArray> rows = content.split('\n');
    QCOMPARE(rows.size(), 5); // heading, three letters, the last line's end
    QCOMPARE(std::count_if(
                 rows.cbegin(), rows.cend(), [](const QByteArray &row) { return row.contains(";inviato;"); }),
        2);

    // The letter that cannot go by mail, as one document in Writer.
    click(*dialog, "CmdApriNonInviabili");
    // The refused letter has gone by now, so the client without an address is the one left for
    // paper.
    QCOMPARE(m_office.shownDocuments.size(), 1);
    QVERIFY2(m_office.shownParagraphs.join(QLatin1Char('\n')).contains(QStringLiteral("Gentile Gamma")),
        qPrintable(m_office.shownParagraphs.join(QLatin1Char('\n'))));
}

void TestMailWindow::equipmentAskedAsInTheLetterRun()
{
    SmtpTestServer server;
    if (!startSmtp(server))
        QSKIP("aiosmtpd cannot run here");
    storeSettings(server);
    const QString prototype = m_work.filePath(QStringLiteral("Manutenzione.odt"));
    // The marker of the equipment's model makes letter and subject depend on one piece, so client
    // 9, who owns two, needs a choice.
    const QString model = MarkerCatalogue::markerFor(QStringLiteral("Attrezzatura_Modello"));
    OdfFixture::letter({ QStringLiteral("Gentile //RagioneSociale\\, revisione di ") + model })
        .write(prototype);
    // The second piece, chosen when asked; the first one named in advance.
    EquipmentRecordData pump;
    pump.Modello = QStringLiteral("Pompa");
    m_equipmentAnswer.row = pump;
    // The last value is the autoid of "Caldaia" in the archive, so this recipient already names
    // its piece and the chooser must not be called for it.
    Recipient preset { ClientId(QStringLiteral("9")), QStringLiteral("Iota"), 1 };
    const QString journal = m_work.filePath(QStringLiteral("Invii-attrezzatura.sqlite"));
    const std::unique_ptr<MailSendDialog> asked = makeDialog(lettersOf({ 9 }), prototype, journal);
    // With the marker in the subject too, the chosen piece can be read in the message received,
    // without opening its PDF.
    type(*asked, "TextOggetto", QStringLiteral("Revisione ") + model);
    click(*asked, "CmdInvia");
    waitForEnd(*asked);
    QCOMPARE(m_asked, QStringList { QStringLiteral("9") });

    // Sent again, whatever would be answered now: the letter already went,
    // so it is neither asked about nor sent.
    m_equipmentAnswer = {};
    click(*asked, "CmdInvia");
    waitForEnd(*asked);
    // Both counts must stay at one: the journal already holds this letter, and the check for that
    // has to come before the question, or the user would be asked for nothing.
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(server.received().size(), 1);
    QVERIFY2(control<QLabel>(*asked, "LabelNota")->text().startsWith(QStringLiteral("1 lettera già inviata")),
        qPrintable(control<QLabel>(*asked, "LabelNota")->text()));
    // The answer is "Pompa" again while the second dialog is given "Caldaia", so a dialog that
    // asked in spite of the preset would show the wrong model in its subject.
    m_equipmentAnswer.row = pump;

    // No journal is named, so this dialog gets a new one and the letter sent by the first dialog
    // plays no part in its run.
    const std::unique_ptr<MailSendDialog> given = makeDialog({ preset }, prototype);
    type(*given, "TextOggetto", QStringLiteral("Revisione ") + model);
    click(*given, "CmdInvia");
    waitForEnd(*given);
    QCOMPARE(m_asked.size(), 1);

    const QList<SmtpTestServer::Received> received = server.received();
    QCOMPARE(received.size(), 2);
    QVERIFY(received[0].message.contains("Subject: Revisione Pompa"));
    QVERIFY(received[1].message.contains("Subject: Revisione Caldaia"));
}

void TestMailWindow::refusedLoginStopsBeforeAnyLetter()
{
    SmtpTestServer server;
    if (!startSmtp(server))
        QSKIP("aiosmtpd cannot run here");
    // The server knows the other password, so connection and STARTTLS succeed and the login itself
    // is what fails.
    storeSettings(server, QStringLiteral("sbagliata"));
    const std::unique_ptr<MailSendDialog> dialog = makeDialog({ 1, 2 });
    click(*dialog, "CmdInvia");
    waitForEnd(*dialog);
    const QString said = control<QLabel>(*dialog, "LabelCorrente")->text();
    QVERIFY2(said.startsWith(QStringLiteral("Invio fermato: Accesso rifiutato")), qPrintable(said));
    QVERIFY(server.received().isEmpty());
    // Nothing went out, so the letters can still be sent once the password is right.
    QVERIFY(control(*dialog, "CmdRiprova")->isEnabled());
}

// A subject whose marker is typed wrong would reach every client as typed:
// said before anything is sent, and sent only when the user says so.
void TestMailWindow::markersTypedWrongInTheTexts()
{
    SmtpTestServer server;
    if (!startSmtp(server))
        QSKIP("aiosmtpd cannot run here");
    storeSettings(server);
    // With the list's type written out, the call can mean only the overload that takes client ids.
    const std::unique_ptr<MailSendDialog> dialog = makeDialog(QList<qint64> { 1 });
    type(*dialog, "TextOggetto", QStringLiteral("Avviso per //RagioneSocial\\\\"));
    m_messages.answer = false;
    click(*dialog, "CmdInvia");
    // The question is asked within the click, so it can be checked at once. The disabled pause
    // button then shows that declining it left no run behind.
    QCOMPARE(m_messages.shown.size(), 1);
    QVERIFY2(m_messages.shown[0].text.contains(
                 QStringLiteral("oggetto: //RagioneSocial\\\\ (forse //RagioneSociale\\\\?)")),
        qPrintable(m_messages.shown[0].text));
    QVERIFY(!control(*dialog, "CmdPausa")->isEnabled());
    QVERIFY(server.received().isEmpty());

    m_messages.answer = true;
    click(*dialog, "CmdInvia");
    waitForEnd(*dialog);
    QCOMPARE(server.received().size(), 1);
}

// "Accesso" by another OAuth2 provider: "Prova impostazioni" signs in
// through the browser first (no keyring here: the dialog says the login
// lasts until Plicora closes), then logs in; the settings keep no token;
// the window sends with the same login, and without one it says where to
// sign in.
void TestMailWindow::signInFromTheSettingsThenSend()
{
    OAuthTestServer oauth;
    OAuthTestServer::Options options;
    options.user = user;
    QString error;
    if (!oauth.start(m_work.filePath(QStringLiteral("oauth")), options, error))
        QSKIP(qPrintable(error));
    SmtpTestServer server;
    SmtpTestServer::Options smtp;
    smtp.user = user;
    // The mail server accepts the access tokens that the sign-in server writes to this file, which
    // ties the two servers together. The sign-in server must therefore be started first.
    smtp.oauthTokens = oauth.tokensFile();
    if (!startSmtp(server, smtp))
        QSKIP("aiosmtpd cannot run here");
    // Takes the place of the desktop browser, so the sign-in runs through without a user and its
    // last page can be read back.
    FollowingBrowser browser;
    // Built on the session's passwords object, so it must not be used after init has replaced that
    // object.
    SessionTokens tokens(*m_passwords);
    {
        MailSettingsDialog dialog(
            { &m_settings, m_passwords.get(), &m_messages, &m_files, &tokens, &browser });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Selects the entry that is stored as OtherOAuth, as checked after saving. The password
        // field is hidden for it, which is why the fields are filled here and not by
        // fillSettingsDialog, which types a password.
        control<QComboBox>(dialog, "ComboAccesso")->setCurrentIndex(3);
        QVERIFY(!control(dialog, "TextPassword")->isVisible());
        const QUrl url(server.url());
        type(dialog, "TextServer", url.host());
        control<QComboBox>(dialog, "ComboSicurezza")->setCurrentIndex(1); // STARTTLS
        type(dialog, "TextPorta", QString::number(url.port()));
        type(dialog, "TextUtente", user);
        type(dialog, "TextIdApplicazione", options.clientId);
        type(dialog, "TextUrlAutorizzazione", oauth.authorizeUrl());
        type(dialog, "TextUrlToken", oauth.tokenUrl());
        type(dialog, "TextAmbiti", QStringLiteral("https://mail.example/smtp offline_access"));
        type(dialog, "TextIndirizzoMittente", QStringLiteral("ufficio@plicora.example"));
        type(dialog, "TextFileCA", m_certificate.certificate);
        click(dialog, "CmdProva");
        QTRY_VERIFY_WITH_TIMEOUT(
            control<QLabel>(dialog, "LabelEsito")->text().startsWith(QStringLiteral("Impostazioni corrette")),
            serverWaitMs);
        QVERIFY2(control<QLabel>(dialog, "LabelAccesso")
                     ->text()
                     .contains(QStringLiteral("fino alla chiusura di Plicora")),
            qPrintable(control<QLabel>(dialog, "LabelAccesso")->text()));
        // Polled, because the final page can reach the browser after the dialog already shows the
        // outcome of the login.
        QTRY_VERIFY(browser.page().contains("Accesso riuscito"));
        click(dialog, "CmdSalva");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    // A single exchange of the authorization code, with no refresh. The same list is expected
    // after the run below, which proves that the letters went with the token obtained here.
    QCOMPARE(oauth.tokenRequests(), QStringList { QStringLiteral("authorization_code") });
    QCOMPARE(MailSettings::load(m_settings).login, MailSettings::Login::OtherOAuth);
    QFile given(oauth.tokensFile());
    QVERIFY(given.open(QIODevice::ReadOnly));
    // The file is a JSON object whose keys are the access tokens. The check for at least one key
    // matters: with none, the loops below would pass without comparing anything.
    const QStringList accessTokens = QJsonDocument::fromJson(given.readAll()).object().keys();
    QVERIFY(!accessTokens.isEmpty());
    for (const QString &value : std::as_const(m_settings.values)) {
        for (const QString &token : accessTokens)
            QVERIFY(!value.contains(token));
    }

    m_tokens = &tokens;
    const std::unique_ptr<MailSendDialog> dialog = makeDialog({ 1, 2 });
    click(*dialog, "CmdInvia");
    waitForEnd(*dialog);
    // The dialogs have copied the pointer by now. It is reset before the first check that could
    // leave the test, because the object it points to is local.
    m_tokens = nullptr;
    QCOMPARE(server.received().size(), 2);
    QCOMPARE(oauth.tokenRequests(), QStringList { QStringLiteral("authorization_code") });

    // Another session, which has not signed in.
    SessionPasswords otherSession(m_keyring);
    // Saved settings are the same, but this session's store starts empty, so it has no login to
    // send with.
    SessionTokens notSignedIn(otherSession);
    m_tokens = &notSignedIn;
    const std::unique_ptr<MailSendDialog> again = makeDialog(QList<qint64> { 1 });
    m_messages.shown.clear();
    click(*again, "CmdInvia");
    m_tokens = nullptr;
    // No waiting here: the dialog speaks up during the click, before a run starts, and the
    // server's count stays at the two letters sent earlier.
    QCOMPARE(m_messages.shown.size(), 1);
    QVERIFY2(m_messages.shown[0].text.startsWith(
                 QStringLiteral("Accedere prima da Impostazioni posta (127.0.0.1)")),
        qPrintable(m_messages.shown[0].text));
    QCOMPARE(server.received().size(), 2);
}

void TestMailWindow::receiptsShownAndUndeliveredPrintedOnce()
{
    // The provider writes each letter's receipts into the sender's box.
    ImapTestServer imap;
    QString error;
    if (!imap.start(m_work.filePath(QStringLiteral("imap-receipts")), user, password, error))
        QSKIP(qPrintable(error));
    SmtpTestServer::Options provider;
    provider.providerMaildir = imap.maildir(QStringLiteral("INBOX"));
    // The server accepts the letter for this address and the failure arrives later as a receipt.
    // The run therefore counts both letters as received, and the difference shows up only when the
    // receipts are read.
    provider.fullBoxes = { QStringLiteral("beta@esempio.it") };
    SmtpTestServer server;
    if (!startSmtp(server, provider))
        QSKIP("aiosmtpd cannot run here");
    storeSettings(server);
    // The settings are loaded again and completed, because storeSettings leaves the receipts
    // folder empty.
    MailSettings settings = MailSettings::load(m_settings);
    settings.receiptsFolder = imap.url(QStringLiteral("INBOX"));
    settings.save(m_settings);
    const std::unique_ptr<MailSendDialog> dialog = makeDialog({ 1, 2 });
    click(*dialog, "CmdInvia");
    waitForEnd(*dialog);
    QCOMPARE(server.received().size(), 2);

    click(*dialog, "CmdControllaRicevute");
    auto *list = control<QTreeWidget>(*dialog, "ListRicevute");
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 2, serverWaitMs);
    // In the order the letters went, which lanes side by side may change.
    QHash<QString, QTreeWidgetItem *> rows;
    // The rows are looked up by their first column, the client's id and name, and not by position.
    // Column 2 holds the outcome and column 4 the reason given by the receipt.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows.insert(list->topLevelItem(i)->text(0), list->topLevelItem(i));
    QCOMPARE(rows.value(QStringLiteral("1 Alfa Srl"))->text(2), QStringLiteral("consegnata"));
    QCOMPARE(rows.value(QStringLiteral("2 Beta SpA"))->text(2), QStringLiteral("mancata consegna"));
    QCOMPARE(rows.value(QStringLiteral("2 Beta SpA"))->text(4), QStringLiteral("5.2.2 - Casella piena"));
    QVERIFY(control<QLabel>(*dialog, "LabelRicevute")
                ->text()
                .endsWith(QStringLiteral("ricevute non riconosciute: 0")));
    // A letter's receipt opens as it was kept.
    list->setCurrentItem(rows.value(QStringLiteral("1 Alfa Srl")));
    click(*dialog, "CmdApriRicevuta");
    QCOMPARE(m_viewer.opened.size(), 1);
    QFile kept(m_viewer.opened.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll().contains("X-Ricevuta: avvenuta-consegna"));

    // The letter not delivered opens in Writer for paper, once.
    const qsizetype shown = m_office.shownDocuments.size();
    click(*dialog, "CmdStampaNonConsegnati");
    QCOMPARE(m_office.shownDocuments.size(), shown + 1);
    const QString printed = m_office.shownParagraphs.join(QLatin1Char('\n'));
    QVERIFY2(
        printed.contains(QStringLiteral("Gentile Beta SpA")) && !printed.contains(QStringLiteral("Alfa")),
        qPrintable(printed));
    m_messages.shown.clear();
    // The second click must open nothing and answer with a message, so the same letter is not put
    // on paper twice.
    click(*dialog, "CmdStampaNonConsegnati");
    QCOMPARE(m_office.shownDocuments.size(), shown + 1);
    QCOMPARE(m_messages.shown.size(), 1);
}

// The texts typed for a prototype come back with it, and with it only.
void TestMailWindow::textsRememberedPerPrototype()
{
    const QString other = m_work.filePath(QStringLiteral("Altro.odt"));
    OdfFixture::letter({ QStringLiteral("Altro") }).write(other);
    {
        // The block ends this dialog before the next one is built. Each dialog also gets a journal
        // of its own, so the texts that come back cannot have been read from there.
        const std::unique_ptr<MailSendDialog> dialog = makeDialog(lettersOf({ 1 }));
        type(*dialog, "TextOggetto", QStringLiteral("Avviso per //RagioneSociale\\\\"));
        type(*dialog, "TextTesto", QStringLiteral("Gentile cliente,"));
        // The line break is sent as a key of its own between the two pieces of typed text; it is
        // the "\n" in the text expected below.
        QTest::keyClick(control(*dialog, "TextTesto"), Qt::Key_Return);
        QTest::keyClicks(control(*dialog, "TextTesto"), QStringLiteral("in allegato l'avviso."));
        type(*dialog, "TextAllegato", QStringLiteral("Avviso //RagioneSociale\\\\"));
        click(*dialog, "CmdChiudi");
    }
    const std::unique_ptr<MailSendDialog> again = makeDialog(lettersOf({ 2 }));
    QCOMPARE(
        control<QLineEdit>(*again, "TextOggetto")->text(), QStringLiteral("Avviso per //RagioneSociale\\\\"));
    QCOMPARE(control<QPlainTextEdit>(*again, "TextTesto")->toPlainText(),
        QStringLiteral("Gentile cliente,\nin allegato l'avviso."));
    QCOMPARE(
        control<QLineEdit>(*again, "TextAllegato")->text(), QStringLiteral("Avviso //RagioneSociale\\\\"));
    // The texts are kept with their markers and not as merged for the first client: typed while
    // client 1 was previewed, the subject now shows the name of client 2.
    QCOMPARE(control<QLabel>(*again, "LabelAnteprimaOggetto")->text(), QStringLiteral("Avviso per Beta SpA"));

    const std::unique_ptr<MailSendDialog> another = makeDialog(lettersOf({ 2 }), other);
    QVERIFY(control<QLineEdit>(*another, "TextOggetto")->text().isEmpty());
    QVERIFY(control<QPlainTextEdit>(*another, "TextTesto")->toPlainText().isEmpty());
}

// The previewed client's message, with its letter, to the sender only,
// marked as a test and never journaled: the real run sends that client's.
void TestMailWindow::testMessageToTheSender()
{
    SmtpTestServer server;
    if (!startSmtp(server))
        QSKIP("aiosmtpd cannot run here");
    storeSettings(server);
    const std::unique_ptr<MailSendDialog> dialog = makeDialog({ 1, 2 });
    type(*dialog, "TextOggetto", QStringLiteral("Avviso per //RagioneSociale\\\\"));
    // Moves the preview to the second client, so the checks can tell the previewed client's
    // message from that of the first one in the list.
    click(*dialog, "CmdSuccessivo");
    click(*dialog, "CmdProvaAMe");
    waitForEnd(*dialog);
    QVERIFY2(m_messages.shown.isEmpty(), qPrintable(m_messages.shown.value(0).text));
    const QString said = control<QLabel>(*dialog, "LabelCorrente")->text();
    QVERIFY2(said.startsWith(QStringLiteral("Prova inviata a ufficio@plicora.example")), qPrintable(said));
    QCOMPARE(server.received().size(), 1);
    const SmtpTestServer::Received test = server.received().constFirst();
    QCOMPARE(test.recipients, QStringList { QStringLiteral("ufficio@plicora.example") });
    QVERIFY(test.message.contains("Subject: [PROVA] Avviso per Beta SpA"));
    QVERIFY(test.message.contains("Content-Type: application/pdf"));
    // The client's own address must not appear anywhere in the message, headers included.
    QVERIFY(!test.message.contains("beta@esempio.it"));

    click(*dialog, "CmdInvia");
    waitForEnd(*dialog);
    // An empty note means that no letter was skipped as already sent, so the test message left no
    // trace in the journal for client 2.
    QVERIFY2(control<QLabel>(*dialog, "LabelNota")->text().isEmpty(),
        qPrintable(control<QLabel>(*dialog, "LabelNota")->text()));
    QCOMPARE(recipientsOf(server.received()),
        (QStringList { QStringLiteral("alfa@esempio.it"), QStringLiteral("beta@esempio.it"),
            QStringLiteral("ufficio@plicora.example") }));
}

// A letter the server turns away for now waits before its retry: the wait
// is shown, and "Interrompi" ends it without the retries that would follow.
void TestMailWindow::retryWaitShownAndEndedByStop()
{
    SmtpTestServer::Options busy;
    const QString later = QStringLiteral("451 4.3.0 Riprovare piu' tardi");
    // In SMTP a reply beginning with 4 is a temporary refusal. The four replies cover the first
    // attempt and the three retries after 10, 30 and 90 seconds, so this letter could not get
    // through even if the stop were ignored.
    busy.replies.insert(QStringLiteral("alfa@esempio.it"), { later, later, later, later });
    SmtpTestServer server;
    if (!startSmtp(server, busy))
        QSKIP("aiosmtpd cannot run here");
    storeSettings(server);
    const std::unique_ptr<MailSendDialog> dialog = makeDialog({ 1, 2 });
    click(*dialog, "CmdInvia");
    auto *current = control<QLabel>(*dialog, "LabelCorrente");
    QTRY_VERIFY_WITH_TIMEOUT(current->text().contains(QStringLiteral("nuovo tentativo tra 10 s")), runWaitMs);
    QVERIFY2(current->text().startsWith(QStringLiteral("Invio a Alfa Srl <alfa@esempio.it>: ")),
        qPrintable(current->text()));
    click(*dialog, "CmdInterrompi");
    // Well before the retries' 10 + 30 + 90 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(control(*dialog, "CmdInvia")->isEnabled(), 20000);
    // The second client's letter has not gone either, so the stop must count both as not sent.
    QVERIFY(server.received().isEmpty());
    QVERIFY2(control<QLabel>(*dialog, "LabelRiepilogo")
                 ->text()
                 .startsWith(QStringLiteral("Inviati 0, non inviati 2,")),
        qPrintable(control<QLabel>(*dialog, "LabelRiepilogo")->text()));
}

// "Copia in Posta inviata" in the settings: each message sent is kept there too.
void TestMailWindow::sentCopyInTheImapFolder()
{
    QString error;
    ImapTestServer imap;
    if (!imap.start(m_work.filePath(QStringLiteral("imap")), user, password, error))
        QSKIP(qPrintable(error));
    SmtpTestServer server;
    if (!startSmtp(server))
        QSKIP("aiosmtpd cannot run here");
    storeSettings(server);
    {
        // Opened over the settings already stored, so just the folder has to be typed. The run
        // below also proves that saving kept the other values.
        MailSettingsDialog settings(
            { &m_settings, m_passwords.get(), &m_messages, &m_files, nullptr, nullptr, &m_viewer });
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        type(settings, "TextPostaInviata", imap.url(QStringLiteral("Sent")));
        click(settings, "CmdSalva");
        QCOMPARE(settings.result(), int(QDialog::Accepted));
    }
    QCOMPARE(MailSettings::load(m_settings).sentFolder, imap.url(QStringLiteral("Sent")));

    const std::unique_ptr<MailSendDialog> dialog = makeDialog({ 1, 2 });
    click(*dialog, "CmdInvia");
    waitForEnd(*dialog);
    QCOMPARE(control<QLabel>(*dialog, "LabelRiepilogo")->text(),
        QStringLiteral(
            "Inviati 2, non inviati 0, senza indirizzo 0, indirizzo non valido 0, da verificare 0"));
    QList<QByteArray> arrived;
    for (const SmtpTestServer::Received &message : server.received())
        arrived.append(message.message);
    // Read as soon as the run has ended, so a copy has to be in the folder before the send button
    // is enabled again.
    QList<QByteArray> copies = imap.messages(QStringLiteral("Sent"));
    // Both lists are sorted because folder and server may hold the messages in different orders.
    // Equal lists then mean that each copy matches a sent message byte for byte.
    std::sort(arrived.begin(), arrived.end());
    std::sort(copies.begin(), copies.end());
    QCOMPARE(copies.size(), 2);
    QCOMPARE(copies, arrived);
}

// Supplies main with an application object and runs the slots of the class. The moc file is
// included after it because a class with Q_OBJECT defined in a source file needs its generated
// code in the same unit.
QTEST_MAIN(TestMailWindow)
#include "tst_mail_window.moc"
