// "Invio per fax", the e-mail dialog with the fax channel: the preview shows
// the number each fax goes to, and a run through the gateway (the tests'
// SMTP server) faxes the letters with a number, the PDFs made by the real
// LibreOffice.
#include "app/core/SessionPasswords.h"
#include "app/ui/FaxSettingsDialog.h"
#include "app/ui/MailSendDialog.h"
#include "archive/core/Archive.h"
#include "merge/fax/FaxSettings.h"
#include "merge/mail/MailSettings.h"
#include "platform/mail/PasswordSource.h"
#include "platform/office/LibreOffice.h"
#include "tests/support/FakeServices.h"
#include "tests/support/FixtureArchive.h"
#include "tests/support/mail/MailTestServers.h"
#include "tests/support/odf/OdfFixture.h"
#include "tests/support/office/FakeOffice.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString user = QStringLiteral("ufficio");
const QString password = QStringLiteral("s3greta-di-prova");
// Three minutes, because the run starts a real LibreOffice and makes the PDF before anything
// reaches the server.
constexpr int runWaitMs = 180000;

// Finds a control by its object name. A wrong name or type ends the program through qFatal(), so
// callers use the result without checking for null.
template <typename T = QWidget> T *control(QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

} // namespace

class TestFaxWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void previewAndRunThroughTheGateway();
    void settingsRefuseWhatCannotWork();

private:
    // Declared first and so destroyed last: the archives below are gone before the folder that
    // holds their file is deleted.
    QTemporaryDir m_work;
    TestCertificate m_certificate;
    // Optional because the path is known only once initTestCase() has written the archive.
    std::optional<Archive> m_archive;
    std::optional<Archive> m_run;
    QString m_prototype;
};

void TestFaxWindow::initTestCase()
{
    QVERIFY(m_work.isValid());
    QString error;
    // A machine that cannot set up the mail tests skips them: QSKIP here in initTestCase() skips
    // the other tests of the class too.
    if (!prepareMailTests(m_work.path(), m_certificate, error))
        QSKIP(qPrintable(error));
    // Clients differ only in number, name and Tele2, the field the fax goes to. The three below
    // cover a usable number, none at all, and text that is no number.
    const auto client = [](qint64 id, const char *name, const QVariant &fax) {
        return FixtureArchive::Client { id, QString::fromUtf8(name), false, {}, {}, {}, {},
            { { QStringLiteral("Tele2"), fax } } };
    };
    const QString archivePath = m_work.filePath(QStringLiteral("clienti.sqlite"));
    QVERIFY2(FixtureArchive::create(archivePath,
                 { client(1, "Alfa Srl", QStringLiteral("0832 241179")), client(2, "Beta SpA", QVariant()),
                     client(3, "Gamma", QStringLiteral("ufficio")) },
                 {}, &error),
        qPrintable(error));
    m_prototype = m_work.filePath(QStringLiteral("Fax.odt"));
    // Each "\\\\" in the source is the pair of backslashes that closes a marker.
    OdfFixture::letter(
        { QStringLiteral("Fax per //RagioneSociale\\\\"), QStringLiteral("al numero //tele2\\\\") })
        .write(m_prototype);
    m_archive.emplace(archivePath);
    m_run.emplace(m_archive->forRun());
}

void TestFaxWindow::previewAndRunThroughTheGateway()
{
    SmtpTestServer smtp;
    if (!startSmtpIn(smtp, m_work.path(), m_certificate, user, password))
        QSKIP("no SMTP server here");
    FakeSettingsStore settings;
    MailSettings mail;
    mail.server = smtp.url();
    mail.user = user;
    mail.senderAddress = QStringLiteral("ufficio@plicora.example");
    mail.caFile = m_certificate.certificate;
    mail.save(settings);
    FaxSettings fax;
    // For the number 0832 241179 {cifre} gives the digits with the country code, 390832241179, and
    // {nazionale} gives 0832241179.
    fax.gateway = QStringLiteral("{cifre}@fax.esempio.it");
    fax.subject = QStringLiteral("conto 4711 {nazionale}");
    fax.save(settings);
    SystemKeyring keyring;
    SessionPasswords passwords(keyring);
    // Remembered for the same server and user as in the mail settings, under which the dialog has
    // to find it.
    QVERIFY(!passwords.remember(mail.server, user, password).isEmpty());
    FakeMessageBox messages;
    FakeFileChooser files;
    FakeFileViewer viewer;
    FakeOffice office;

    // The services are plain pointers to the locals above. These are declared before the dialog,
    // so they are destroyed after it.
    MailSendDialog::Services services;
    services.settings = &settings;
    services.passwords = &passwords;
    services.messages = &messages;
    services.files = &files;
    services.viewer = &viewer;
    services.office = &office;
    // Two offices are at work: the fake one above is there for showing documents, while this
    // function supplies the real one that makes the PDFs.
    services.makeOffice = &LibreOffice::numbered;
    services.journalPath = m_work.filePath(QStringLiteral("Invii.sqlite"));
    services.fax = true;
    MailSendDialog dialog(services, *m_archive, *m_run, m_prototype,
        { Recipient { ClientId(QStringLiteral("1")) }, Recipient { ClientId(QStringLiteral("2")) },
            Recipient { ClientId(QStringLiteral("3")) } });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Invio per fax"));
    QCOMPARE(control<QLabel>(dialog, "LabelConteggi")->text(),
        QStringLiteral("con numero 1, senza numero 1, numero non valido 1"));
    QCOMPARE(control<QLineEdit>(dialog, "TextOggetto")->text(), fax.subject);
    // A fax has no message text to type, so the field of the e-mail dialog is hidden.
    QVERIFY(!control(dialog, "TextTesto")->isVisible());
    QCOMPARE(control<QLabel>(dialog, "LabelAnteprimaA")->text(),
        QStringLiteral("+390832241179 (390832241179@fax.esempio.it)"));
    QCOMPARE(
        control<QLabel>(dialog, "LabelAnteprimaOggetto")->text(), QStringLiteral("conto 4711 0832241179"));
    // Steps from client 1 to client 2, who has no number; the next click reaches client 3, whose
    // "ufficio" is quoted as invalid.
    QTest::mouseClick(control(dialog, "CmdSuccessivo"), Qt::LeftButton);
    QCOMPARE(control<QLabel>(dialog, "LabelAnteprimaA")->text(),
        QStringLiteral("(senza numero: la lettera non sarà inviata)"));
    QTest::mouseClick(control(dialog, "CmdSuccessivo"), Qt::LeftButton);
    QCOMPARE(
        control<QLabel>(dialog, "LabelAnteprimaA")->text(), QStringLiteral("(numero non valido: ufficio)"));

    QTest::mouseClick(control(dialog, "CmdInvia"), Qt::LeftButton);
    // The retry button appears when the run is over, so nothing may be read from the server or the
    // summary before that.
    QTRY_VERIFY_WITH_TIMEOUT(control(dialog, "CmdRiprova")->isVisible(), runWaitMs);
    // value(0) gives an empty message when the list is empty, where at(0) would be out of range.
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.shown.value(0).text));
    const QList<SmtpTestServer::Received> received = smtp.received();
    // Of three letters one leaves; the other two are counted in the summary by their reason and
    // not as failures.
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).recipients, QStringList { QStringLiteral("390832241179@fax.esempio.it") });
    QVERIFY(received.at(0).message.contains("Subject: conto 4711 0832241179\r\n"));
    QVERIFY(received.at(0).message.contains("application/pdf"));
    QCOMPARE(control<QLabel>(dialog, "LabelRiepilogo")->text(),
        QStringLiteral("Inviati 1, non inviati 0, senza numero 1, numero non valido 1, da verificare 0"));
    QVERIFY(control(dialog, "CmdApriNonInviabili")->isEnabled());
}

// "Impostazioni fax" keeps nothing that no fax could go with: a gateway
// address that is not made of the number, a region that does not exist.
void TestFaxWindow::settingsRefuseWhatCannotWork()
{
    FakeSettingsStore settings;
    FakeMessageBox messages;
    FaxSettingsDialog dialog(settings, messages);
    dialog.show();
    // Clears the earlier messages before it clicks, so each check sees only those of its own
    // attempt. A refusal leaves the dialog open, which is why one dialog serves all attempts.
    const auto save = [&](const QString &gateway, const QString &region) {
        control<QLineEdit>(dialog, "TextGateway")->setText(gateway);
        control<QLineEdit>(dialog, "TextRegione")->setText(region);
        messages.shown.clear();
        QTest::mouseClick(control(dialog, "CmdSalva"), Qt::LeftButton);
    };
    // The region is good, but this gateway would send each fax to the same address: the refusal
    // names the missing {cifre}.
    save(QStringLiteral("fax@fax.esempio.it"), QStringLiteral("IT"));
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(messages.shown.at(0).text.contains(QStringLiteral("{cifre}")));
    save(QStringLiteral("{cifre}@fax.esempio.it"), QStringLiteral("XX"));
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(messages.shown.at(0).text.contains(QStringLiteral("Regione dei numeri non valida")));
    // The second attempt had a good gateway and only a bad region. Still nothing is stored, so the
    // settings are saved as a whole or not at all.
    QCOMPARE(FaxSettings::load(settings), FaxSettings());

    // Good values in untidy form: the blanks around the gateway are dropped, and "ch" is stored as
    // "CH".
    save(QStringLiteral(" {cifre}@fax.esempio.it "), QStringLiteral("ch"));
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const FaxSettings saved = FaxSettings::load(settings);
    QCOMPARE(saved.gateway, QStringLiteral("{cifre}@fax.esempio.it"));
    QCOMPARE(saved.region, QStringLiteral("CH"));
    QCOMPARE(saved.numberOption, QStringLiteral("phone"));
}

QTEST_MAIN(TestFaxWindow)
#include "tst_fax_window.moc"
