/*
 * Drives the main window with simulated clicks and keys and checks what it lists, shows, stores
 * and hands to the office. makeWindow() builds the window on fakes and on lambdas that answer from
 * this class's fields and record their calls, so a test fills in the answers, clicks, and then
 * reads the records. The archive and Info.ini are made once in initTestCase() and shared, so a
 * test that changes them has to restore them. A run works on its own thread: a test that starts
 * one waits until isRunning() is false before it looks at the outcome.
 */
#include "app/ui/FormStart.h"
#include "app/ui/PrototypeCheckDialog.h"
#include "platform/core/AppPaths.h"
#include "platform/document/OdfPackage.h"
#include "platform/document/TextDocument.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/Twips.h"
#include "tests/support/FakeServices.h"
#include "tests/support/FixtureArchive.h"
#include "tests/support/odf/OdfFixture.h"
#include "tests/support/office/FakeOffice.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

class TestFormStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpWritesSettingsAndSize();
    void startUpEndsWithoutArchive();
    void commandLineClientId_data();
    void commandLineClientId();
    void commandLineRecipient_data();
    void commandLineRecipient();

    void choosePrototype_data();
    void choosePrototype();
    void chooserCancelledKeepsPrototype();

    void enlargeAndRestore();
    void hover_data();
    void hover();

    void step2NeedsPrototype();
    void addRecipients();
    void duplicateByNumericValue_data();
    void duplicateByNumericValue();
    void removeRecipient();
    void addAllListed();
    void manyAtOnceAreConfirmed_data();
    void manyAtOnceAreConfirmed();
    void maintenanceDueFromTheMenu_data();
    void maintenanceDueFromTheMenu();
    void maintenanceDueNeedsPrototype();
    void removeSelectsNothing_data();
    void removeSelectsNothing();
    void labelsAndEnvelopesShownInTheOffice();
    void sendByMailBesideStep3();
    void helpOpensTheWindowsPart();

    void runResetsWindow();
    void markersTypedWrongBeforeTheRun_data();
    void markersTypedWrongBeforeTheRun();
    void checkPrototypeBesideStep1();
    void checkDialog();
    void runShowsItsProgress();
    void runCanBeStopped_data();
    void runCanBeStopped();
    void firstRowForTheRestOfTheRun();
    void archiveInSightAndChangeable();

private:
    // The main window as the equipment chooser found it.
    struct SeenByChooser
    {
        QString clientId;
        QString clientName;
        bool frameVisible = false;
        QString labelRagSoc;
        int progressValue = -1;
        int progressMaximum = -1;
    };

    std::unique_ptr<FormStart> makeWindow(const QStringList &arguments = { QStringLiteral("plicora") });
    // Finds a control by its object name, as the window's fields are out of reach here. A wrong
    // name or type ends the program through qFatal(), so callers use the result without checking
    // for null.
    template <typename T = QWidget> T *control(FormStart &window, const char *name)
    {
        T *widget = window.findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    void choose(FormStart &window, const QString &path);

    // One folder for the whole class, holding the shared archive, Info.ini and the prototypes that
    // tests write. A test that saves under a name used before replaces that file.
    QTemporaryDir m_program;
    FakeFileChooser m_files;
    FakeMessageBox m_messages;
    FakeSettingsStore m_settings;
    FakeOffice m_office;
    FakeFileViewer m_viewer;
    QStringList m_searchAnswers; // what the client search "chooses", in turn
    // Goes before m_searchAnswers and is used up by one search.
    QStringList m_searchAll; // what it lists when the user adds every listed client
    int m_searches = 0;
    QList<SeenByChooser> m_chooserCalls;
    // What the user does while the chooser is open; nothing means Esc.
    std::function<EquipmentChoice(FormStart &window, const QString &clientId)> m_chooserAnswer;
    QList<Recipient> m_due; // what the maintenance-due dialog confirms
    // Empty stands for a cancelled dialog. init() leaves this field alone, and the one test that
    // uses it counts on finding it empty.
    std::optional<PostalChoice> m_postal; // what the labels or envelopes dialog answers
    QList<bool> m_postalAsked; // whether it was asked for labels, each time
    QList<QPair<QString, QList<Recipient>>> m_mailed; // what "Invio per e-mail" was opened for
    // What the prototype check's dialog showed (its lines, and whether
    // before a run), and what the user answers there.
    QList<QPair<QStringList, bool>> m_reviewed;
    bool m_reviewAnswer = false;
    QList<QPair<QString, QList<Recipient>>> m_faxed; // and "Invio per fax"
};

namespace {

// A run works on a thread of its own; the window says when it has ended.
constexpr int runWaitMs = 60000;

// Sets only the keys and the model. The autoid counts within a client, so 42 and 11 both have a
// row 1 and a row 2: it takes the client and the autoid together to name a piece.
FixtureArchive::Equipment equipment(qint64 client, qint64 autoid, const char *model)
{
    FixtureArchive::Equipment row;
    row.clienteId = client;
    row.autoid = autoid;
    row.modello = QString::fromUtf8(model);
    return row;
}

} // namespace

void TestFormStart::initTestCase()
{
    QVERIFY(m_program.isValid());
    AppPaths::setProgramFolder(m_program.path());
    const QString archive = m_program.filePath(QStringLiteral("clienti.sqlite"));
    QString error;
    // Clients 42 and 11 own two pieces each, so a letter with an equipment marker has to ask which
    // one is meant. Clients 7 and 9 own none, and their letters need no question. Several tests
    // count chooser calls on this basis.
    QVERIFY2(FixtureArchive::create(archive,
                 { { 42, QStringLiteral("Rossi & Figli S.n.c."), false, {}, {}, {}, {}, {} },
                     { 7, QStringLiteral("Bianchi Forniture"), true, {}, {}, {}, {}, {} },
                     { 9, QStringLiteral("Caffè Sùbito"), false, {}, {}, {}, {}, {} },
                     { 11, QStringLiteral("Verdi Impianti"), false, {}, {}, {}, {}, {} } },
                 { equipment(42, 1, "Fiat Ducato"), equipment(42, 2, "Iveco Daily"),
                     equipment(11, 1, "Pompa"), equipment(11, 2, "Caldaia") },
                 &error),
        qPrintable(error));
    // With the path stored here, makeWindow() finds the archive without opening the file chooser,
    // so the chooser calls a test sees are its own.
    QFile ini(m_program.filePath(QStringLiteral("Info.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(archive.toLocal8Bit() + "\r\n");
}

void TestFormStart::init()
{
    m_files = FakeFileChooser();
    m_messages = FakeMessageBox();
    m_settings = FakeSettingsStore();
    m_office = FakeOffice();
    m_searchAnswers.clear();
    m_searchAll.clear();
    m_searches = 0;
    m_chooserCalls.clear();
    // Must not outlive its test: runCanBeStopped() puts a lambda here that refers to its own local
    // variables.
    m_chooserAnswer = {};
    m_due.clear();
    m_mailed.clear();
    m_reviewed.clear();
    m_reviewAnswer = false;
    m_faxed.clear();
}

void TestFormStart::cleanup()
{
    // Keeps the log written during one test from being there in the next.
    QFile::remove(m_program.filePath(QStringLiteral("Log.txt")));
}

// Returns null if load() gives up, and otherwise a window already on screen. The first argument
// takes the place of the program's name, as in argv, and does not count as a client.
std::unique_ptr<FormStart> TestFormStart::makeWindow(const QStringList &arguments)
{
    FormStart::Services services;
    services.messages = &m_messages;
    services.files = &m_files;
    services.settings = &m_settings;
    services.office = &m_office;
    services.viewer = &m_viewer;
    // Answers in three steps: the whole of m_searchAll once, as std::exchange() empties it, then
    // one entry of m_searchAnswers per call, and with nothing left the empty optional of a
    // cancelled search.
    services.searchClient = [this](QWidget *, const Archive &) -> std::optional<QStringList> {
        ++m_searches;
        if (!m_searchAll.isEmpty())
            return std::exchange(m_searchAll, {});
        if (m_searchAnswers.isEmpty())
            return std::nullopt;
        return QStringList { m_searchAnswers.takeFirst() };
    };
    // Called in the middle of a run, with the main window as parent, which is what the cast relies
    // on. What the window shows is recorded before the answer is given, because the answer may
    // click, press keys or close the window.
    services.chooseEquipment = [this](QWidget *parent, const Archive &, const QString &clientId,
                                   const QString &clientName) -> EquipmentChoice {
        auto &window = *static_cast<FormStart *>(parent);
        const auto *bar = control<QProgressBar>(window, "ProgressBar");
        m_chooserCalls.append({ clientId, clientName, control(window, "Frame1")->isVisible(),
            control<QLabel>(window, "LabelRagSoc")->text(), bar->value(), bar->maximum() });
        if (m_chooserAnswer)
            return m_chooserAnswer(window, clientId);
        return {};
    };
    services.choosePostal = [this](QWidget *, bool labels) {
        m_postalAsked.append(labels);
        return m_postal;
    };
    // An empty m_due comes back as an empty list and not as a cancelled dialog.
    services.findMaintenanceDue
        = [this](QWidget *, const Archive &) -> std::optional<QList<Recipient>> { return m_due; };
    services.sendMail
        = [this](QWidget *, const Archive &, const QString &prototypePath, const QList<Recipient> &letters) {
              m_mailed.append({ prototypePath, letters });
          };
    // Stores the text of each suspect, the same that the real dialog lists, so that tests can
    // compare with plain strings.
    services.reviewMarkers = [this](QWidget *, const QList<MarkerSuspect> &suspects, bool beforeRun) {
        QStringList lines;
        for (const MarkerSuspect &suspect : suspects)
            lines.append(suspect.line());
        m_reviewed.append({ lines, beforeRun });
        return m_reviewAnswer;
    };
    services.sendFax
        = [this](QWidget *, const Archive &, const QString &prototypePath, const QList<Recipient> &letters) {
              m_faxed.append({ prototypePath, letters });
          };
    auto window = std::make_unique<FormStart>(services);
    // load() has to come before show(): if it finds no archive, the window is dropped here without
    // ever having been visible.
    if (!window->load(arguments))
        return nullptr;
    window->show();
    return window;
}

// Chooses a prototype as the user would, by a click on the picture of step 1. An empty path stands
// for a cancelled chooser. The answer stays set, so a later chooser in the same test returns it
// again unless it is changed.
void TestFormStart::choose(FormStart &window, const QString &path)
{
    m_files.answer = path;
    QTest::mouseClick(control(window, "Picture1"), Qt::LeftButton);
}

void TestFormStart::startUpWritesSettingsAndSize()
{
    // Already holds the value the window writes, so only the count of writes below can show that
    // it was written again.
    m_settings.values.insert(QStringLiteral("Contabra/Find/Plicora"), QStringLiteral("OK"));
    auto window = makeWindow();
    QVERIFY(window);
    QCOMPARE(window->archive().path(), m_program.filePath(QStringLiteral("clienti.sqlite")));
    QCOMPARE(m_settings.writes, 2); // rewritten even when unchanged
    QCOMPARE(m_settings.values.value(QStringLiteral("Contabra/Find/Plicora")), QStringLiteral("OK"));
    QCOMPARE(m_settings.values.value(QStringLiteral("Contabra/Find/Plicora_Path")), m_program.path());
    // Sizes are laid out in twips, 1440 to the inch. The expected values go through the same
    // conversion, so the test is not bound to particular pixel numbers.
    QCOMPARE(window->size(), QSize(Twips::toPixels(8475), Twips::toPixels(6555)));
    QCOMPARE(window->windowTitle(),
        QStringLiteral(
            "  Plicora:    Lo strumento semplice per inviare corrispondenza a tutti i tuoi Clienti"));
    // isHidden() tells whether the control itself was hidden, whatever the state of its parents.
    QVERIFY(control(*window, "LabelFile")->isHidden());
    QVERIFY(control(*window, "ListNomi")->isHidden());
    QVERIFY(control(*window, "Frame1")->isHidden());
    QVERIFY(!control(*window, "Command1")->isHidden());
    QCOMPARE(control(*window, "Command1")->geometry(), Twips::rect(6930, 1440, 1335, 1230));
}

// With an empty program folder and an empty HOME there is nothing to find, so the chooser is
// asked. Its empty answer is a cancel: load() returns false after one message, and the settings
// stay unwritten.
void TestFormStart::startUpEndsWithoutArchive()
{
    QTemporaryDir empty;
    AppPaths::setProgramFolder(empty.path());
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", empty.path().toLocal8Bit());

    // Built by hand, because makeWindow() would destroy the window after the failed load() and it
    // could no longer be asked whether it is visible.
    FormStart::Services services;
    services.messages = &m_messages;
    services.files = &m_files;
    services.settings = &m_settings;
    FormStart window(services);
    const bool loaded = window.load({ QStringLiteral("plicora") });

    // Both are restored before the first check: a failing check returns at once, and the tests
    // after it would then start without their archive.
    qputenv("HOME", home);
    AppPaths::setProgramFolder(m_program.path());
    QVERIFY(!loaded);
    QCOMPARE(m_files.calls, 1);
    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown[0].title,
        QStringLiteral("Necessario Archivio di Clienti di 'Contabra' o 'Servora' o 'Vendara'"));
    QCOMPARE(m_settings.writes, 0);
    QVERIFY(!window.isVisible());
}

// The words after the program's name are joined with a blank and trimmed at the ends: " 12" and
// "bis " make " 12 bis " and then "12 bis", while words of blanks alone leave an empty id.
void TestFormStart::commandLineClientId_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList { QStringLiteral("plicora") } << QString();
    QTest::newRow("blanks only") << QStringList { QStringLiteral("plicora"), QStringLiteral("  "),
        QStringLiteral(" ") } << QString();
    QTest::newRow("several words") << QStringList { QStringLiteral("plicora"), QStringLiteral(" 12"),
        QStringLiteral("bis ") } << QStringLiteral("12 bis");
    // QApplication would take -style for itself and remove it from its arguments. The window has
    // to keep such words as part of the id, so they go straight to load().
    QTest::newRow("looks like a Qt option")
        << QStringList { QStringLiteral("plicora"), QStringLiteral("-style"), QStringLiteral("fusion") }
        << QStringLiteral("-style fusion");
}

void TestFormStart::commandLineClientId()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    auto window = makeWindow(arguments);
    QVERIFY(window);
    QCOMPARE(window->CommandLineClientId, expected);
}

// The id is looked up as a number but listed as typed: " 0042 " finds client 42 and stays "0042".
// An id that is unknown or no number adds nobody, and no message is shown.
void TestFormStart::commandLineRecipient_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("known, kept as typed")
        << QStringLiteral(" 0042 ") << QStringList { QStringLiteral("0042") }
        << QStringList { QStringLiteral("Rossi & Figli S.n.c.") };
    QTest::newRow("unknown") << QStringLiteral("4242") << QStringList() << QStringList();
    QTest::newRow("not a number") << QStringLiteral("Rossi") << QStringList() << QStringList();
}

void TestFormStart::commandLineRecipient()
{
    QFETCH(QString, argument);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, names);
    auto window = makeWindow({ QStringLiteral("plicora"), argument });
    QVERIFY(window);
    QCOMPARE(window->listId(), ids);
    QCOMPARE(window->listNomi(), names);
    // Only the list appears for a client from the command line. The count stays empty and the add
    // button hidden until step 2 opens the rest of the area.
    QCOMPARE(control(*window, "ListNomi")->isVisible(), !ids.isEmpty());
    QCOMPARE(control<QLabel>(*window, "LabelQuanti")->text(), QString());
    QVERIFY(control(*window, "CmdAddName")->isHidden());
    QVERIFY(m_messages.shown.isEmpty());
}

// Both rows add client 7 by search before the second prototype is chosen. With 42 from the command
// line two entries are there and both stay; without it the list goes from one to none.
void TestFormStart::choosePrototype_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<int>("recipientsAfter");
    QTest::newRow("no command-line client empties the list") << QString() << 0;
    QTest::newRow("command-line client keeps it") << QStringLiteral("42") << 2;
}

void TestFormStart::choosePrototype()
{
    QFETCH(QString, commandLine);
    QFETCH(int, recipientsAfter);
    // In the first row the argument is an empty string, which counts as no client.
    auto window = makeWindow({ QStringLiteral("plicora"), commandLine });
    QVERIFY(window);
    choose(*window, QStringLiteral("/docs/lettera.doc"));
    QCOMPARE(m_files.lastTitle, QStringLiteral("Seleziona il Documento da Utilizzare"));
    QCOMPARE(m_files.lastFolder, m_program.path());
    QCOMPARE(m_files.lastFilters,
        QStringList({ QStringLiteral("Documento (*.doc *.docx *.odt *.rtf)"),
            QStringLiteral("Tutti i file (*.*)") }));
    QCOMPARE(control<QLabel>(*window, "LabelFile")->text(), QStringLiteral("/docs/lettera.doc"));
    QVERIFY(control(*window, "LabelFile")->isVisible());
    QVERIFY(window->prototypeChosen());

    m_searchAnswers = { QStringLiteral("7") };
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    QCOMPARE(window->listId().size(), commandLine.isEmpty() ? 1 : 2);

    // It is this second choice, made with recipients already listed, that empties the list or
    // keeps it.
    choose(*window, QStringLiteral("/docs/fax.odt"));
    QCOMPARE(window->listId().size(), recipientsAfter);
    QCOMPARE(window->listNomi().size(), recipientsAfter);
}

// There is no command-line client here, so a prototype really chosen would empty the list.
// Cancelling has to leave the old prototype and client 9 alone.
void TestFormStart::chooserCancelledKeepsPrototype()
{
    auto window = makeWindow();
    QVERIFY(window);
    choose(*window, QStringLiteral("/docs/lettera.doc"));
    m_searchAnswers = { QStringLiteral("9") };
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    choose(*window, QString());
    QCOMPARE(control<QLabel>(*window, "LabelFile")->text(), QStringLiteral("/docs/lettera.doc"));
    QCOMPARE(window->listId(), QStringList { QStringLiteral("9") });
}

// One button works both ways, so the test clicks it twice: first it checks where each control
// goes, then that the normal places, font and captions come back.
void TestFormStart::enlargeAndRestore()
{
    auto window = makeWindow();
    QVERIFY(window);
    choose(*window, QStringLiteral("/docs/lettera.doc"));
    m_searchAnswers = { QStringLiteral("42") };
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    auto *button = control<QPushButton>(*window, "CmdIngrandisci");
    auto *list = control(*window, "ListNomi");
    QCOMPARE(list->height(), Twips::toPixels(1230));

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), QStringLiteral("CHIUDI"));
    QCOMPARE(button->pos(), QPoint(Twips::toPixels(6990), Twips::toPixels(1300)));
    QCOMPARE(list->y(), Twips::toPixels(1410));
    // As tall as it can be while it stays inside the window and above
    // "Invia per e-mail...".
    QVERIFY(list->height() > 2 * Twips::toPixels(1230));
    QVERIFY(list->geometry().bottom() < window->height());
    QVERIFY(list->geometry().bottom() < control(*window, "CmdInviaEmail")->y());
    QCOMPARE(list->font().pointSizeF(), 12.0);
    QCOMPARE(control(*window, "CmdAddName")->y(), Twips::toPixels(1700));
    // Converted in two parts because each conversion may round: the pixels of 1700 + 585 twips
    // together need not equal the sum of the two. The distance is that of the normal layout, 3465
    // - 2880 = 585.
    QCOMPARE(control(*window, "CmdDeletename")->y(), Twips::toPixels(1700) + Twips::toPixels(585));
    QCOMPARE(control(*window, "Label4")->y(), Twips::toPixels(1250));
    QCOMPARE(control(*window, "LabelQuanti")->x(), Twips::toPixels(6990));
    // The enlarged list takes the place of these, while the captions of the three steps stay in
    // view.
    for (const char *hidden : { "Picture1", "Picture2", "Picture3", "LabelFile", "Command1" })
        QVERIFY2(control(*window, hidden)->isHidden(), hidden);
    for (const char *shown : { "Label1", "Label2", "Label3" })
        QVERIFY2(control(*window, shown)->isVisible(), shown);

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), QStringLiteral("MAX"));
    QCOMPARE(button->pos(), QPoint(Twips::toPixels(6120), Twips::toPixels(2565)));
    // The restored list is 1300 twips high, not the 1230 it had before it was enlarged.
    QCOMPARE(list->geometry(), Twips::rect(1080, 2805, 5775, 1300));
    QCOMPARE(list->font().pointSizeF(), 8.0);
    QCOMPARE(control(*window, "CmdAddName")->y(), Twips::toPixels(2880));
    QCOMPARE(control(*window, "CmdDeletename")->y(), Twips::toPixels(3465));
    QCOMPARE(control(*window, "Label4")->y(), Twips::toPixels(2595));
    QCOMPARE(control(*window, "LabelQuanti")->x(), Twips::toPixels(6720));
    for (const char *shown : { "Picture1", "Picture2", "Picture3", "LabelFile", "Command1" })
        QVERIFY2(control(*window, shown)->isVisible(), shown);
}

// The moves are made in order, and the borders are those of Picture1 to Picture3 after the last
// one. Entering a picture gives it a border, which stays when the pointer goes on to another
// picture.
void TestFormStart::hover_data()
{
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<QList<bool>>("borders");
    const auto all
        = QStringList { QStringLiteral("Picture1"), QStringLiteral("Picture2"), QStringLiteral("Picture3") };
    QTest::newRow("over pictures") << all << QList<bool> { true, true, true };
    // The captions are not numbered like the pictures: Label3 belongs to Picture1, Label1 to
    // Picture2 and Label2 to Picture3. A caption takes the border only from its own picture.
    QTest::newRow("step 1 caption") << (all + QStringList { QStringLiteral("Label3") })
                                    << QList<bool> { false, true, true };
    QTest::newRow("step 2 caption") << (all + QStringList { QStringLiteral("Label1") })
                                    << QList<bool> { true, false, true };
    QTest::newRow("step 3 caption") << (all + QStringList { QStringLiteral("Label2") })
                                    << QList<bool> { true, true, false };
    // The empty name stands for the window's own background, which clears all three borders.
    QTest::newRow("background") << (all + QStringList { QString() }) << QList<bool> { false, false, false };
    QTest::newRow("header frame changes nothing")
        << (all + QStringList { QStringLiteral("Frame2") }) << QList<bool> { true, true, true };
}

void TestFormStart::hover()
{
    QFETCH(QStringList, moves);
    QFETCH(QList<bool>, borders);
    auto window = makeWindow();
    QVERIFY(window);
    for (const QString &name : moves) {
        if (name.isEmpty()) {
            // Three pixels in from the lower right corner, where the pointer meets the background
            // and no control.
            QTest::mouseMove(window.get(), QPoint(window->width() - 3, window->height() - 3));
        } else {
            QWidget *target = control(*window, name.toLatin1().constData());
            QTest::mouseMove(target, QPoint(3, 3));
        }
    }
    const char *names[] = { "Picture1", "Picture2", "Picture3" };
    for (int i = 0; i < 3; ++i)
        QCOMPARE(control<PictureBox>(*window, names[i])->hasBorder(), borders[i]);
}

// The refusal comes before the search: no search is opened, and the message says what is missing.
void TestFormStart::step2NeedsPrototype()
{
    auto window = makeWindow();
    QVERIFY(window);
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    QCOMPARE(m_searches, 0);
    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown[0].icon, MessageBoxService::Icon::Exclamation);
    QCOMPARE(m_messages.shown[0].title, QStringLiteral("Dati Mancanti"));
    QCOMPARE(m_messages.shown[0].text, QStringLiteral("Selezionare prima un Documento da utilizzare."));
}

void TestFormStart::addRecipients()
{
    auto window = makeWindow({ QStringLiteral("plicora"), QStringLiteral("42") });
    QVERIFY(window);
    choose(*window, QStringLiteral("/docs/lettera.doc"));

    // Cancelled search: nothing added, but the area shows the listed client.
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    QCOMPARE(window->listId(), QStringList { QStringLiteral("42") });
    QVERIFY(control(*window, "CmdAddName")->isVisible());
    // Opening the list area moves this button up from 1440 to 825 twips; runResetsWindow() checks
    // that it goes back.
    QCOMPARE(control(*window, "Command1")->y(), Twips::toPixels(825));

    // One answer for each of the four clicks. 0 and -3 are dropped without a message, so 42 is
    // followed by 7 and 9 only.
    m_searchAnswers = { QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("-3"), QStringLiteral("9") };
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(control(*window, "CmdAddName"), Qt::LeftButton);
    QCOMPARE(
        window->listId(), (QStringList { QStringLiteral("42"), QStringLiteral("7"), QStringLiteral("9") }));
    QCOMPARE(window->listNomi(),
        (QStringList { QStringLiteral("Rossi & Figli S.n.c."), QStringLiteral("Bianchi Forniture"),
            QStringLiteral("Caffè Sùbito") }));
    QCOMPARE(control<QLabel>(*window, "LabelQuanti")->text(), QStringLiteral("3 Nominativi"));
    QVERIFY(m_messages.shown.isEmpty());
}

// Two ids are the same client if they have the same value as numbers: "0042" and "  42" both stand
// for 42.
void TestFormStart::duplicateByNumericValue_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("duplicate");
    QTest::newRow("0042 vs 42") << QStringLiteral("0042") << QStringLiteral("42") << true;
    QTest::newRow("leading blanks") << QStringLiteral("42") << QStringLiteral("  42") << true;
    QTest::newRow("different") << QStringLiteral("42") << QStringLiteral("7") << false;
}

void TestFormStart::duplicateByNumericValue()
{
    QFETCH(QString, listed);
    QFETCH(QString, chosen);
    QFETCH(bool, duplicate);
    auto window = makeWindow({ QStringLiteral("plicora"), listed });
    QVERIFY(window);
    choose(*window, QStringLiteral("/docs/lettera.doc"));
    m_searchAnswers = { chosen };
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    // A duplicate leaves the one entry and brings one message; a new client makes two entries and
    // no message.
    QCOMPARE(window->listId().size(), duplicate ? 1 : 2);
    QCOMPARE(m_messages.shown.size(), duplicate ? 1 : 0);
    if (duplicate) {
        QCOMPARE(m_messages.shown[0].icon, MessageBoxService::Icon::Information);
        QCOMPARE(m_messages.shown[0].title, QStringLiteral("Ricerca Cliente"));
        QCOMPARE(m_messages.shown[0].text, QStringLiteral("Il cliente è stato già selezionato nell'elenco."));
    }
}

void TestFormStart::removeRecipient()
{
    auto window = makeWindow();
    QVERIFY(window);
    choose(*window, QStringLiteral("/docs/lettera.doc"));
    m_searchAnswers = { QStringLiteral("42") };
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);

    // The client just added is not selected, so the first click only asks for a choice and removes
    // nobody.
    QTest::mouseClick(control(*window, "CmdDeletename"), Qt::LeftButton);
    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown[0].title, QStringLiteral("Elimina Nome dall'elenco"));
    QCOMPARE(m_messages.shown[0].text, QStringLiteral("Selezionare prima un nominativo."));
    QCOMPARE(window->listId().size(), 1);

    auto *list = control<QListWidget>(*window, "ListNomi");
    // The rows of a list widget receive their mouse events through its viewport, and
    // visualItemRect() gives its result in the viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QTest::mouseClick(control(*window, "CmdDeletename"), Qt::LeftButton);
    QVERIFY(window->listId().isEmpty());
    QCOMPARE(list->count(), 0);
    QCOMPARE(control<QLabel>(*window, "LabelQuanti")->text(), QStringLiteral("0 Nominativi"));
    // Unlike the end of a run, removing the last entry leaves the empty list and its buttons in
    // place, so that names can be added again.
    QVERIFY(list->isVisible());
    QVERIFY(control(*window, "CmdAddName")->isVisible());
}

void TestFormStart::addAllListed()
{
    auto window = makeWindow({ QStringLiteral("plicora"), QStringLiteral("42") });
    QVERIFY(window);
    choose(*window, QStringLiteral("/docs/lettera.doc"));
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);

    // Everyone the search listed, in its order; the one listed already once.
    m_searchAll = { QStringLiteral("7"), QStringLiteral("0042"), QStringLiteral("9"), QStringLiteral("404") };
    QTest::mouseClick(control(*window, "CmdAddName"), Qt::LeftButton);
    QCOMPARE(window->listId(), (QStringList { "42", "7", "9" }));
    QCOMPARE(
        window->listNomi(), (QStringList { "Rossi & Figli S.n.c.", "Bianchi Forniture", "Caffè Sùbito" }));
    QCOMPARE(control<QLabel>(*window, "LabelQuanti")->text(), QStringLiteral("3 Nominativi"));
    // The duplicate is reported once, the unknown 404 not at all.
    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(
        m_messages.shown.first().text, QStringLiteral("Il cliente è stato già selezionato nell'elenco."));
    QCOMPARE(m_messages.shown.first().title, QStringLiteral("Ricerca Cliente"));
}

// The answer to the question asked before a large addition. With "no" the list has to stay empty,
// with "yes" the clients that exist are added.
void TestFormStart::manyAtOnceAreConfirmed_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void TestFormStart::manyAtOnceAreConfirmed()
{
    QFETCH(bool, answer);
    auto window = makeWindow();
    QVERIFY(window);
    choose(*window, QStringLiteral("/docs/lettera.doc"));
    // A few hundred listed: the archive holds three of them.
    m_searchAll = { QStringLiteral("42"), QStringLiteral("7"), QStringLiteral("9") };
    // The loop runs on until the list holds confirmedAddition + 1 ids, the smallest number that
    // brings the question. The ids from 1000 on are not in the archive and only fill up the list.
    for (int id = 1000; m_searchAll.size() <= FormStart::confirmedAddition; ++id)
        m_searchAll.append(QString::number(id));
    m_messages.answer = answer;
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);

    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown.first().title, QStringLiteral("Aggiungi Clienti"));
    // The question counts the ids the search returned, not the three clients that will really be
    // added.
    QVERIFY2(
        m_messages.shown.first().text.startsWith(
            QStringLiteral("Aggiungere %1 nominativi all'elenco?").arg(FormStart::confirmedAddition + 1)),
        qPrintable(m_messages.shown.first().text));
    QCOMPARE(window->listId(), answer ? QStringList({ "42", "7", "9" }) : QStringList());

    // As many as the limit go in without a question.
    m_messages.shown.clear();
    m_searchAll = { QStringLiteral("11") };
    // With < the loop stops at exactly confirmedAddition ids, one fewer than above. In the "no"
    // row the fake would still refuse, so finding 11 in the list also shows that no question was
    // asked.
    for (int id = 2000; m_searchAll.size() < FormStart::confirmedAddition; ++id)
        m_searchAll.append(QString::number(id));
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    QVERIFY(m_messages.shown.isEmpty());
    QVERIFY(window->listId().contains(QStringLiteral("11")));
}

// The menu opens from the list and also from the caption of step 2 while no list is shown. The two
// rows differ in more than the place: client 9 is listed beforehand only in the first.
void TestFormStart::maintenanceDueFromTheMenu_data()
{
    QTest::addColumn<bool>("listShown");
    QTest::newRow("from the list") << true;
    QTest::newRow("from the window, list not shown yet") << false;
}

// Follows the due pieces from the menu through the list into the finished letters. Each piece gets
// an entry and a letter of its own, and a client listed without a piece has that entry turned into
// the reminder.
void TestFormStart::maintenanceDueFromTheMenu()
{
    QFETCH(bool, listShown);
    const QString prototype = m_program.filePath(QStringLiteral("promemoria.odt"));
    // The equipment marker matters: clients 42 and 11 own two pieces each, so without a piece
    // fixed in the list the run would have to ask.
    OdfFixture::letter({ QStringLiteral(R"(//RagioneSociale\\ //Attrezzatura_Modello\\)") }).write(prototype);
    auto window = makeWindow();
    QVERIFY(window);
    choose(*window, prototype);
    QStringList ids;
    QStringList names;
    if (listShown) {
        m_searchAnswers = { QStringLiteral("9") };
        QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
        QCOMPARE(window->listId(), QStringList { "9" });
        ids = QStringList { "9" };
        names = QStringList { "Caffè Sùbito" };
    }
    QCOMPARE(control(*window, "ListNomi")->isVisible(), listShown);

    // Client 42 has one of its two rows due, client 11 both of its rows;
    // client 9 may be listed already.
    const auto due = [](const char *id, const char *name, qint64 autoid, const char *targa) {
        return Recipient { ClientId(QString::fromUtf8(id)), QString::fromUtf8(name), autoid,
            QString::fromUtf8(targa) };
    };
    // A piece without a plate comes with its model in the plate's place, as
    // the archive's query gives it: named once.
    m_due = { due("42", "Rossi & Figli S.n.c.", 2, "AB123"), due("11", "Verdi Impianti", 1, "Pompa"),
        due("11", "Verdi Impianti", 2, ""), due("9", "Caffè Sùbito", 1, "") };
    // Right on the list, or on the step's caption while there is no list.
    QWidget *target
        = listShown ? control<QListWidget>(*window, "ListNomi")->viewport() : control(*window, "Label1");
    // The right click goes to the native window in window coordinates, so Qt itself delivers it to
    // whatever lies under that point, as for a real click.
    const QPoint at = target->mapTo(window.get(), QPoint(10, 5));
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at);
    // The menu may open only when events are next handled, hence the wait before it is used.
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QCOMPARE(menu->actions().size(), 4);
    QAction *addDue = menu->actions().first();
    QCOMPARE(addDue->text(), QStringLiteral("Aggiungi clienti con manutenzione in scadenza..."));
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Stampa etichette..."));
    QCOMPARE(menu->actions().at(2)->text(), QStringLiteral("Stampa buste..."));
    // The action is clicked at its place inside the menu and not triggered directly, so the menu
    // closes and reports the choice as it does for a user.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(addDue).center());

    // One letter per piece due, each entry naming its piece.
    ids += QStringList { "42", "11", "11" };
    names += QStringList { "Rossi & Figli S.n.c.  (Iveco Daily AB123)", "Verdi Impianti  (Pompa)",
        "Verdi Impianti  (Caldaia)" };
    // Both rows end with four entries. If 9 was listed already, its entry stays in front and
    // becomes the reminder, giving 9, 42, 11, 11; otherwise it comes last as given, 42, 11, 11, 9.
    if (!listShown) {
        ids.append(QStringLiteral("9"));
        names.append(QStringLiteral("Caffè Sùbito")); // its row is gone from the archive: no piece to name
    }
    QTRY_COMPARE(window->listId(), ids);
    QCOMPARE(window->listNomi(), names);
    QVERIFY(control(*window, "ListNomi")->isVisible());
    QCOMPARE(
        control<QLabel>(*window, "LabelQuanti")->text(), QStringLiteral("%1 Nominativi").arg(ids.size()));
    // Client 9, listed without a piece, gets its reminder in place of the
    // plain letter, and no second letter: said once.
    QCOMPARE(m_messages.shown.size(), listShown ? 1 : 0);
    if (listShown)
        QCOMPARE(m_messages.shown.first().text,
            QStringLiteral("Già nell'elenco senza attrezzatura, riceveranno la lettera per l'attrezzatura in "
                           "scadenza al posto di quella: Caffè Sùbito."));

    // Each letter names its own piece, and the chooser is never asked.
    QTest::mouseClick(control(*window, "Picture3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), runWaitMs);
    // Each entry already carries its piece, so the run has nothing to ask, even for clients with
    // two pieces.
    QVERIFY(m_chooserCalls.isEmpty());
    const QStringList &letters = m_office.shownParagraphs;
    // Piece 2 of client 42 is the one due, so the letter names the Iveco Daily and not the Fiat
    // Ducato of row 1.
    QVERIFY2(
        letters.contains(QStringLiteral("Rossi & Figli S.n.c. Iveco Daily")), qPrintable(letters.join('|')));
    QVERIFY2(letters.contains(QStringLiteral("Verdi Impianti Pompa")), qPrintable(letters.join('|')));
    QVERIFY2(letters.contains(QStringLiteral("Verdi Impianti Caldaia")), qPrintable(letters.join('|')));
}

// A piece is ready in m_due, so the empty list at the end can only come from the refusal and not
// from a lack of due pieces.
void TestFormStart::maintenanceDueNeedsPrototype()
{
    auto window = makeWindow();
    QVERIFY(window);
    m_due = { Recipient { ClientId(QStringLiteral("42")), QStringLiteral("Rossi & Figli S.n.c."), 2,
        QStringLiteral("AB123") } };
    const QPoint at = control(*window, "Label1")->mapTo(window.get(), QPoint(10, 5));
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().first()).center());
    // The menu's action may run after the click has returned, so the message is waited for.
    QTRY_COMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown.first().title, QStringLiteral("Dati Mancanti"));
    QVERIFY(window->listId().isEmpty());
}

// "?" and F1 open the help page that comes with the program, at the main
// window's part; the button sits clear of the window's other controls.
void TestFormStart::helpOpensTheWindowsPart()
{
    // The page is looked for in the aiuto folder beside the program. An empty file will do, as the
    // viewer is a fake that only notes what it is asked to open.
    QVERIFY(QDir().mkpath(m_program.filePath(QStringLiteral("aiuto"))));
    QFile page(m_program.filePath(QStringLiteral("aiuto/aiuto.html")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    auto window = makeWindow();
    QVERIFY(window);
    // Drops whatever was recorded earlier, so that only the button and the key below count.
    m_viewer.opened.clear();
    auto *help = control(*window, "CmdAiuto");
    // Direct children only: their geometries are all in the window's coordinates and can be
    // compared. Hidden controls may share the place.
    for (QWidget *other : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other != help && other->isVisible())
            QVERIFY2(!help->geometry().intersects(other->geometry()), qPrintable(other->objectName()));
    }
    QVERIFY(window->rect().contains(help->geometry()));
    QTest::mouseClick(help, Qt::LeftButton);
    window->activateWindow();
    // Qt's shortcuts respond only in the active window, so the key is sent after the window has
    // become active.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F1);
    // The page's address with the anchor of the main window's part. It is expected twice, once
    // from the button and once from F1.
    const QString expected = QUrl::fromLocalFile(page.fileName()).toString() + QStringLiteral("#finestra");
    QCOMPARE(m_viewer.opened, (QStringList { expected, expected }));
}

// Checks the order of the refusals, first for the missing prototype and then for the empty list,
// and only then that mail and fax receive the prototype and the letters.
void TestFormStart::sendByMailBesideStep3()
{
    auto window = makeWindow();
    QVERIFY(window);
    auto *button = control<QPushButton>(*window, "CmdInviaEmail");
    QCOMPARE(button->text(), QStringLiteral("Invia per e-mail..."));
    QVERIFY(button->isVisible());
    // Beside step 3, clear of every control the layout places.
    for (const char *name : { "Picture3", "Label2", "LabelQuanti", "CmdScegliArchivio", "LabelArchivio" })
        QVERIFY2(!button->geometry().intersects(control(*window, name)->geometry()), name);
    // The button stands within the area of the progress frame, which is hidden when the window
    // opens.
    QVERIFY(control(*window, "Frame1")->geometry().contains(button->geometry()));

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown[0].title, QStringLiteral("Dati Mancanti"));

    const QString prototype = m_program.filePath(QStringLiteral("lettera.odt"));
    OdfFixture::letter({ QStringLiteral(R"(//RagioneSociale\\)") }).write(prototype);
    choose(*window, prototype);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_messages.shown.size(), 2);
    QCOMPARE(m_messages.shown[1].text, QStringLiteral("Aggiungere prima i nominativi all'elenco."));
    // Neither refusal may have opened the mail dialog.
    QVERIFY(m_mailed.isEmpty());

    m_searchAnswers = { QStringLiteral("9"), QStringLiteral("11") };
    // Each click takes one answer, so two clicks list 9 and then 11.
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_mailed.size(), 1);
    QCOMPARE(m_mailed[0].first, prototype);
    QCOMPARE(m_mailed[0].second.size(), 2);
    QCOMPARE(m_mailed[0].second[1].clientId, ClientId(QStringLiteral("11")));
    // The list stays for the letters that cannot go by mail.
    QCOMPARE(window->listId(), (QStringList { "9", "11" }));

    // "Invia per fax..." above it, for the same letters by fax.
    auto *fax = control<QPushButton>(*window, "CmdInviaFax");
    QCOMPARE(fax->text(), QStringLiteral("Invia per fax..."));
    for (const char *name :
        { "Picture3", "Label2", "LabelQuanti", "CmdScegliArchivio", "LabelArchivio", "CmdInviaEmail" })
        QVERIFY2(!fax->geometry().intersects(control(*window, name)->geometry()), name);
    QTest::mouseClick(fax, Qt::LeftButton);
    // Still one: the fax button must not open the mail dialog as well.
    QCOMPARE(m_mailed.size(), 1);
    QCOMPARE(m_faxed.size(), 1);
    QCOMPARE(m_faxed[0].first, prototype);
    QCOMPARE(m_faxed[0].second.size(), 2);
}

void TestFormStart::labelsAndEnvelopesShownInTheOffice()
{
    auto window = makeWindow();
    QVERIFY(window);
    // Called directly and with nothing chosen. The missing names are what it reports, so labels
    // and envelopes do not ask for a prototype first.
    window->printLabelsOrEnvelopes(true);
    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown.first().text, QStringLiteral("Aggiungere prima i nominativi all'elenco."));
    QVERIFY(m_postalAsked.isEmpty());

    const QString prototype = m_program.filePath(QStringLiteral("lettera.odt"));
    OdfFixture::letter({ QStringLiteral(R"(//RagioneSociale\\)") }).write(prototype);
    // Needed only because step 2 lets no names be added without a prototype.
    choose(*window, prototype);
    m_searchAnswers = { QStringLiteral("9"), QStringLiteral("11") };
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    QCOMPARE(window->listId(), (QStringList { "9", "11" }));

    // Cancelled: nothing shown.
    window->printLabelsOrEnvelopes(true);
    // The cancelled dialog counts as asked, which is why three entries are expected further down
    // for two documents.
    QCOMPARE(m_postalAsked, QList<bool> { true });
    QVERIFY(m_office.shownDocuments.isEmpty());

    QString error;
    // Each choice sets one of the two formats: this one the labels, the next one the envelope,
    // with the other left empty.
    m_postal
        = PostalChoice { LabelFormat::parse(QStringLiteral("2x7"), error), 3, std::nullopt, {}, false, {} };
    window->printLabelsOrEnvelopes(true);
    const QString sender = QStringLiteral("Ufficio Tecnico Plicora");
    m_postal = PostalChoice { std::nullopt, 0, EnvelopeFormat::parse(QStringLiteral("C5"), error), {}, false,
        { sender } };
    window->printLabelsOrEnvelopes(false);
    QCOMPARE(m_postalAsked, (QList<bool> { true, true, false }));
    QCOMPARE(m_office.shownDocuments.size(), 2);
    for (const QString &shown : std::as_const(m_office.shownDocuments)) {
        // The fake keeps the paths of the documents it was shown. Their text is in content.xml
        // inside the package, in UTF-8, so the accented name is converted before the comparison.
        const QByteArray content = OdfPackage::read(shown)->entry(QStringLiteral("content.xml"));
        QVERIFY(content.contains(QStringLiteral("Caffè Sùbito").toUtf8()));
        QVERIFY(content.contains("Verdi Impianti"));
    }
    // The fixture's clients have no street, postcode or province: listed
    // before printing, for the labels and for the envelopes.
    QCOMPARE(m_messages.shown.size(), 3);
    // Position 0 holds the message about the empty list, so the check starts at 1.
    for (const qsizetype shown : { 1, 2 })
        QVERIFY2(m_messages.shown.at(shown).text.startsWith(QStringLiteral("Indirizzo incompleto")),
            qPrintable(m_messages.shown.at(shown).text));
    // The envelopes carry the sender the dialog gave.
    QVERIFY(OdfPackage::read(m_office.shownDocuments.last())
                ->entry(QStringLiteral("content.xml"))
                .contains(sender.toUtf8()));
}

// After a removal nothing is selected: a further click on the button asks
// for a choice instead of removing an entry the user never picked.
void TestFormStart::removeSelectsNothing_data()
{
    // picked is the row selected before the removal, counted from 0, and kept is what must be left
    // of three names once the button has been used twice.
    QTest::addColumn<bool>("enlarged");
    QTest::addColumn<int>("picked");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QStringList>("kept");

    const QString rossi = QStringLiteral("Rossi & Figli S.n.c.");
    const QString bianchi = QStringLiteral("Bianchi Forniture");
    const QString caffe = QStringLiteral("Caffè Sùbito");
    QTest::newRow("remove then remove again") << false << 0 << false << QStringList { bianchi, caffe };
    QTest::newRow("double click") << false << 1 << true << QStringList { rossi, caffe };
    QTest::newRow("enlarged list") << true << 0 << false << QStringList { bianchi, caffe };
    QTest::newRow("enlarged list, double click") << true << 1 << true << QStringList { rossi, caffe };
    // With the last row gone no row follows it, and the selection must not fall back to the one
    // before.
    QTest::newRow("last entry") << false << 2 << false << QStringList { rossi, bianchi };
}

void TestFormStart::removeSelectsNothing()
{
    QFETCH(bool, enlarged);
    QFETCH(int, picked);
    QFETCH(bool, doubleClick);
    QFETCH(QStringList, kept);

    auto window = makeWindow();
    QVERIFY(window);
    choose(*window, QStringLiteral("/docs/lettera.doc"));
    m_searchAnswers = { QStringLiteral("42"), QStringLiteral("7"), QStringLiteral("9") };
    // The list area opens with the first name, and after that its own add button serves for the
    // other two.
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    QTest::mouseClick(control(*window, "CmdAddName"), Qt::LeftButton);
    QTest::mouseClick(control(*window, "CmdAddName"), Qt::LeftButton);
    QCOMPARE(window->listId().size(), 3);
    if (enlarged)
        QTest::mouseClick(control(*window, "CmdIngrandisci"), Qt::LeftButton);

    auto *list = control<QListWidget>(*window, "ListNomi");
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(picked)).center());
    auto *remove = control(*window, "CmdDeletename");
    if (doubleClick) {
        // What the window system delivers for a double click: a click, then the double click.
        QTest::mouseClick(remove, Qt::LeftButton);
        QTest::mouseDClick(remove, Qt::LeftButton);
    } else {
        QTest::mouseClick(remove, Qt::LeftButton);
        // The second click finds nothing selected, so it has to ask and must not remove the entry
        // that moved up.
        QTest::mouseClick(remove, Qt::LeftButton);
    }

    QCOMPARE(window->listNomi(), kept);
    QCOMPARE(window->listId().size(), kept.size());
    QVERIFY(list->selectedItems().isEmpty());
    // Three names less one: using the button twice took away a single entry.
    QCOMPARE(control<QLabel>(*window, "LabelQuanti")->text(), QStringLiteral("2 Nominativi"));
    // QTest's double click carries no second press on a tool button, so only
    // the second single click reaches the handler and asks for a choice.
    QCOMPARE(m_messages.shown.size(), doubleClick ? 0 : 1);
    if (!doubleClick) {
        QCOMPARE(m_messages.shown[0].title, QStringLiteral("Elimina Nome dall'elenco"));
        QCOMPARE(m_messages.shown[0].text, QStringLiteral("Selezionare prima un nominativo."));
    }
}

// Checks both ends of a run. A document that reached the office sets the window back to its start,
// while a failure keeps all that is needed to try again.
void TestFormStart::runResetsWindow()
{
    const QString prototype = m_program.filePath(QStringLiteral("lettera.odt"));
    // A document without text is enough, since only the state of the window is of interest, but it
    // has to be a file the run can read.
    TextDocument::createEmpty()->save(prototype);
    auto window = makeWindow({ QStringLiteral("plicora"), QStringLiteral("42") });
    QVERIFY(window);
    choose(*window, prototype);
    m_searchAnswers = { QStringLiteral("9") };
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);

    QTest::mouseClick(control(*window, "Picture3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), runWaitMs);
    QCOMPARE(m_office.shownDocuments.size(), 1);
    QVERIFY(m_messages.shown.isEmpty());
    QVERIFY(control(*window, "LabelFile")->isHidden());
    QVERIFY(control(*window, "ListNomi")->isHidden());
    QVERIFY(control(*window, "Frame1")->isHidden());
    QVERIFY(control(*window, "LabelQuanti")->isHidden());
    QVERIFY(window->listId().isEmpty());
    // Back down from the 825 twips it has while the list area is open.
    QCOMPARE(control(*window, "Command1")->y(), Twips::toPixels(1440));
    // The command-line client is forgotten with the list. If it were kept, choosing the next
    // prototype would no longer empty the list, as choosePrototype() shows.
    QCOMPARE(window->CommandLineClientId, QString());

    // A failed run keeps the list, the prototype and the command-line client.
    auto second = makeWindow({ QStringLiteral("plicora"), QStringLiteral("42") });
    choose(*second, prototype);
    // The letters are still made; only the last step, showing them, fails.
    m_office.failShowing = true;
    QTest::mouseClick(control(*second, "Picture3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!second->isRunning(), runWaitMs);
    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown[0].title, QStringLiteral("Plicora"));
    QCOMPARE(m_messages.shown[0].text,
        QStringLiteral("Impossibile utilizzare LibreOffice Writer Correttamente\n"
                       "Finto ufficio: impossibile mostrare il documento"));
    QCOMPARE(second->listId(), QStringList { QStringLiteral("42") });
    QCOMPARE(second->CommandLineClientId, QStringLiteral("42"));
    QVERIFY(second->prototypeChosen());
    // The output was ready before the office failed to show it.
    QVERIFY(control(*second, "Frame1")->isHidden());
}

// Letters and mail both check the markers first, so each is tried with either answer.
void TestFormStart::markersTypedWrongBeforeTheRun_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("goOn");

    QTest::newRow("letters, Annulla") << "Picture3" << false;
    QTest::newRow("letters, Continua") << "Picture3" << true;
    QTest::newRow("mail, Annulla") << "CmdInviaEmail" << false;
    QTest::newRow("mail, Continua") << "CmdInviaEmail" << true;
}

void TestFormStart::markersTypedWrongBeforeTheRun()
{
    QFETCH(QString, step);
    QFETCH(bool, goOn);

    const QString prototype = m_program.filePath(QStringLiteral("sospetta.odt"));
    // The marker lacks the last letter of RagioneSociale, close enough for the check to suggest
    // the right name.
    OdfFixture::letter({ QStringLiteral(R"(Spett.le //RagioneSocial\\)") }).write(prototype);
    auto window = makeWindow({ QStringLiteral("plicora"), QStringLiteral("42") });
    QVERIFY(window);
    choose(*window, prototype);
    m_reviewAnswer = goOn;
    QTest::mouseClick(control(*window, step.toLatin1().constData()), Qt::LeftButton);
    // For the mail no run is started, and the wait is over at once.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), runWaitMs);

    QCOMPARE(m_reviewed.size(), 1);
    QCOMPARE(m_reviewed[0].second, true);
    // The line gives the place, the marker as typed, the suggestion, and the text in which it
    // stands.
    QCOMPARE(m_reviewed[0].first,
        QStringList { QStringLiteral("corpo del testo: //RagioneSocial\\\\ (forse //RagioneSociale\\\\?) in "
                                     "\"Spett.le //RagioneSocial\\\\\"") });
    // Going on shows in a different place for each step: a document in the office for the letters,
    // an opened dialog for the mail.
    const int ran
        = step == QLatin1String("Picture3") ? int(m_office.shownDocuments.size()) : int(m_mailed.size());
    QCOMPARE(ran, goOn ? 1 : 0);
    // Annulla keeps the list and the prototype for another try.
    QCOMPARE(window->prototypeChosen(), !goOn || step != QLatin1String("Picture3"));
}

// Goes through the three outcomes of the button: no prototype chosen, nothing suspect, and a
// suspect that opens the dialog.
void TestFormStart::checkPrototypeBesideStep1()
{
    auto window = makeWindow();
    QVERIFY(window);
    QWidget *button = control(*window, "CmdControllaPrototipo");
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_messages.shown.size(), 1);
    QCOMPARE(m_messages.shown[0].title, QStringLiteral("Dati Mancanti"));

    const QString clean = m_program.filePath(QStringLiteral("pulita.odt"));
    // The web address also has two slashes but is no marker, so it must not be reported.
    OdfFixture::letter({ QStringLiteral(R"(Spett.le //RagioneSociale\\ http://www.example.it)") })
        .write(clean);
    choose(*window, clean);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_messages.shown.size(), 2);
    QCOMPARE(m_messages.shown[1].text, QStringLiteral("Nessun marcatore scritto male nel prototipo."));
    QVERIFY(m_reviewed.isEmpty());

    const QString header = m_program.filePath(QStringLiteral("intestazione.odt"));
    OdfFixture::letter({ QStringLiteral("Gentile cliente,") }, QStringLiteral(R"(//SE tele2\\fax //tele2\\)"))
        .write(header);
    choose(*window, header);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_reviewed.size(), 1);
    // False because the user asked for the check: there is no run to continue.
    QCOMPARE(m_reviewed[0].second, false);
    QCOMPARE(m_reviewed[0].first.size(), 1);
    QVERIFY2(m_reviewed[0].first[0].startsWith(
                 QLatin1String(R"(intestazione: //SE tele2\\ (manca il suo //FINE\\))")),
        qPrintable(m_reviewed[0].first[0]));
}

// Tests the real dialog, which the other tests replace with the lambda in makeWindow().
void TestFormStart::checkDialog()
{
    const QList<MarkerSuspect> suspects
        = PrototypeCheck::ofText(MarkerSuspect::Place::Header, { QStringLiteral("//Cap \\\\ //Pippo\\\\") });
    QCOMPARE(suspects.size(), 2);
    PrototypeCheckDialog beforeRun(suspects, PrototypeCheckDialog::Purpose::BeforeRun);
    QCOMPARE(beforeRun.windowTitle(), QStringLiteral("Controlla prototipo"));
    const auto *list = beforeRun.findChild<QListWidget *>(QStringLiteral("ListSospetti"));
    QVERIFY(list);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), suspects.first().line());
    auto *next = beforeRun.findChild<QPushButton *>(QStringLiteral("CmdContinua"));
    auto *cancel = beforeRun.findChild<QPushButton *>(QStringLiteral("CmdAnnulla"));
    QVERIFY(next && cancel);
    QCOMPARE(next->text(), QStringLiteral("Continua"));
    QCOMPARE(cancel->text(), QStringLiteral("Annulla"));
    // The Enter key therefore cancels, and a run with suspect markers needs a deliberate click.
    QVERIFY(cancel->isDefault());
    beforeRun.show();
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(beforeRun.result(), int(QDialog::Accepted));

    // Opened for a review there is nothing to continue, so the dialog has a button to close it and
    // none to go on.
    PrototypeCheckDialog review(suspects, PrototypeCheckDialog::Purpose::Review);
    QVERIFY(!review.findChild<QPushButton *>(QStringLiteral("CmdContinua")));
    QVERIFY(review.findChild<QPushButton *>(QStringLiteral("CmdChiudi")));
}

void TestFormStart::runShowsItsProgress()
{
    // Client 42 owns two pieces of equipment: the chooser asks during its copy.
    const QString prototype = m_program.filePath(QStringLiteral("attrezzatura.odt"));
    OdfFixture::letter({ QStringLiteral(R"(//RagioneSociale\\ //Attrezzatura_Modello\\)") }).write(prototype);
    // Client 9 has no equipment and is listed first, so one letter is already finished when the
    // chooser opens for 42.
    auto window = makeWindow({ QStringLiteral("plicora"), QStringLiteral("9") });
    QVERIFY(window);
    choose(*window, prototype);
    m_searchAnswers = { QStringLiteral("42") };
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    QCOMPARE(window->listId(), QStringList({ QStringLiteral("9"), QStringLiteral("42") }));

    QTest::mouseClick(control(*window, "Picture3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), runWaitMs);
    QVERIFY(m_messages.shown.isEmpty());
    QCOMPARE(m_chooserCalls.size(), 1);
    const SeenByChooser &seen = m_chooserCalls.first();
    QCOMPARE(seen.clientId, QStringLiteral("42"));
    QVERIFY(seen.frameVisible);
    QCOMPARE(seen.labelRagSoc, QStringLiteral("Creazione Documento per Rossi & Figli S.n.c."));
    // One of two letters is done. The maximum is the number of letters plus one, here 2 + 1 = 3.
    QCOMPARE(seen.progressValue, 1);
    QCOMPARE(seen.progressMaximum, 3);
    // Completed: the bar ends at n of n + 1, the frame is hidden, the label emptied.
    const auto *bar = control<QProgressBar>(*window, "ProgressBar");
    QCOMPARE(bar->value(), 2);
    QCOMPARE(bar->maximum(), 3);
    QCOMPARE(bar->minimum(), 0);
    QVERIFY(control(*window, "Frame1")->isHidden());
    QCOMPARE(control<QLabel>(*window, "LabelRagSoc")->text(), QString());

    // A prototype that cannot be read: the frame stays where the run stopped.
    auto second = makeWindow({ QStringLiteral("plicora"), QStringLiteral("9") });
    QVERIFY(second);
    // There is no such file. Choosing it brings no message, and only the run finds that it cannot
    // be read.
    choose(*second, m_program.filePath(QStringLiteral("nessuno.odt")));
    QTest::mouseClick(control(*second, "Picture3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!second->isRunning(), runWaitMs);
    QCOMPARE(m_messages.shown.size(), 1);
    QVERIFY(control(*second, "Frame1")->isVisible());
    // The run failed before the first letter, so the bar has not moved.
    QCOMPARE(control<QProgressBar>(*second, "ProgressBar")->value(), 0);
    QCOMPARE(second->listId(), QStringList { QStringLiteral("9") });
}

// The three ways to stop have the same effect on the run; closing the window also takes the window
// away.
void TestFormStart::runCanBeStopped_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Interrompi") << "Interrompi";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("closing the window") << "close";
}

// Stops a run from inside the chooser, a moment at which it is certain to be under way. Then it
// checks that nothing reached the office, that the window can be used again and that a second run
// completes.
void TestFormStart::runCanBeStopped()
{
    QFETCH(QString, how);
    const QString prototype = m_program.filePath(QStringLiteral("attrezzatura.odt"));
    OdfFixture::letter({ QStringLiteral(R"(//RagioneSociale\\ //Attrezzatura_Modello\\)") }).write(prototype);
    auto window = makeWindow();
    QVERIFY(window);
    choose(*window, prototype);
    // Client 42 comes first and owns two pieces, so the chooser opens during the very first
    // letter.
    m_searchAnswers = { QStringLiteral("42"), QStringLiteral("11"), QStringLiteral("9") };
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    QTest::mouseClick(control(*window, "CmdAddName"), Qt::LeftButton);
    QTest::mouseClick(control(*window, "CmdAddName"), Qt::LeftButton);
    QCOMPARE(window->listId().size(), 3);

    // While the first copy asks for its equipment, the user stops the run;
    // the rest of the window takes no input meanwhile.
    bool othersDisabled = false;
    bool stopUsable = false;
    // States are only noted here and checked after the run: a failing check would return from this
    // lambda alone, and that without a choice.
    m_chooserAnswer = [&](FormStart &shown, const QString &) {
        othersDisabled
            = !control(shown, "Picture3")->isEnabled() && !control(shown, "CmdAddName")->isEnabled();
        auto *stop = control<QPushButton>(shown, "CmdInterrompi");
        stopUsable = stop->isVisible() && stop->isEnabled();
        if (how == "Interrompi")
            QTest::mouseClick(stop, Qt::LeftButton);
        else if (how == "Esc")
            QTest::keyClick(&shown, Qt::Key_Escape);
        else
            shown.close();
        // An empty choice, as after Esc in the chooser, so the stop above is the only thing that
        // can end the run.
        return EquipmentChoice {};
    };
    QTest::mouseClick(control(*window, "Picture3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), runWaitMs);

    QVERIFY(othersDisabled);
    QVERIFY(stopUsable);
    QCOMPARE(m_chooserCalls.size(), 1); // 11 is never asked about
    QVERIFY(m_office.shownDocuments.isEmpty());
    QVERIFY(m_messages.shown.isEmpty());
    QVERIFY(!window->isRunning());
    QVERIFY(control(*window, "Frame1")->isHidden());
    // A closed window has nothing left to try again with, so the rest is for the other two ways.
    if (how == "close") {
        QVERIFY(!window->isVisible());
        return;
    }
    // The list and the prototype stay for another try, which can run.
    QVERIFY(window->isVisible());
    QCOMPARE(window->listId().size(), 3);
    QVERIFY(window->prototypeChosen());
    QVERIFY(control(*window, "Picture3")->isEnabled());
    QVERIFY(!control(*window, "CmdInterrompi")->isEnabled());
    // The answer that stops the run has to go, or the second run would end like the first.
    m_chooserAnswer = {};
    QTest::mouseClick(control(*window, "Picture3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), runWaitMs);
    QCOMPARE(m_office.shownDocuments.size(), 1);
    // One call from the stopped run and two from this one, for 42 and 11. Client 9 has no
    // equipment to choose from.
    QCOMPARE(m_chooserCalls.size(), 3);
}

// The user may settle the question once for the whole run. From then on each client's own first
// piece is taken, and the choice ends with the run.
void TestFormStart::firstRowForTheRestOfTheRun()
{
    const QString prototype = m_program.filePath(QStringLiteral("attrezzatura.odt"));
    OdfFixture::letter({ QStringLiteral(R"(//RagioneSociale\\ //Attrezzatura_Modello\\)") }).write(prototype);
    auto window = makeWindow();
    QVERIFY(window);
    choose(*window, prototype);
    m_searchAnswers = { QStringLiteral("42"), QStringLiteral("11") };
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    QTest::mouseClick(control(*window, "CmdAddName"), Qt::LeftButton);

    // The true asks for the first row from here on. The record returned is used only for the
    // letter that asked.
    m_chooserAnswer = [](FormStart &, const QString &) {
        EquipmentRecordData first;
        first.Modello = QStringLiteral("Fiat Ducato");
        return EquipmentChoice { first, true };
    };
    QTest::mouseClick(control(*window, "Picture3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), runWaitMs);
    QCOMPARE(m_chooserCalls.size(), 1);
    QCOMPARE(m_chooserCalls.first().clientName, QStringLiteral("Rossi & Figli S.n.c."));
    QVERIFY(m_office.shownParagraphs.contains(QStringLiteral("Rossi & Figli S.n.c. Fiat Ducato")));
    // Client 11 gets the first of its own pieces, not the Fiat Ducato chosen for 42.
    QVERIFY2(m_office.shownParagraphs.contains(QStringLiteral("Verdi Impianti Pompa")),
        qPrintable(m_office.shownParagraphs.join(QLatin1Char('|'))));

    // The next run asks again.
    choose(*window, prototype);
    m_searchAnswers = { QStringLiteral("11") };
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    m_chooserAnswer = {};
    QTest::mouseClick(control(*window, "Picture3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), runWaitMs);
    // One more call, for client 11, which the first run had passed over without asking.
    QCOMPARE(m_chooserCalls.size(), 2);
}

void TestFormStart::archiveInSightAndChangeable()
{
    // The client from the command line gives the list an entry that must survive a cancelled
    // choice but not a new archive.
    auto window = makeWindow({ QStringLiteral("plicora"), QStringLiteral("42") });
    QVERIFY(window);
    auto *line = control<QLabel>(*window, "LabelArchivio");
    QVERIFY(line->isVisible());
    QCOMPARE(
        line->text(), QStringLiteral("Archivio: ") + m_program.filePath(QStringLiteral("clienti.sqlite")));

    // Another archive, as at start-up: stored in Info.ini, and the list of
    // the old archive's clients emptied.
    QTemporaryDir other;
    const QString otherArchive = other.filePath(QStringLiteral("off.sqlite"));
    QVERIFY(
        FixtureArchive::create(otherArchive, { { 5, QStringLiteral("Gialli"), false, {}, {}, {}, {}, {} } }));
    QFile ini(m_program.filePath(QStringLiteral("Info.ini")));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // Info.ini is shared by the whole class, so its content is kept here and written back at the
    // end.
    const QByteArray before = ini.readAll();
    ini.close();

    // Cancelled: the archive and the list stay as they are.
    m_files.answer = QString();
    QTest::mouseClick(control(*window, "CmdScegliArchivio"), Qt::LeftButton);
    QCOMPARE(window->archive().path(), m_program.filePath(QStringLiteral("clienti.sqlite")));
    QCOMPARE(window->listId(), QStringList { QStringLiteral("42") });

    m_files.answer = otherArchive;
    QTest::mouseClick(control(*window, "CmdScegliArchivio"), Qt::LeftButton);
    QCOMPARE(m_files.lastTitle, QStringLiteral("Seleziona l'archivio di 'Contabra' o 'Servora' o 'Vendara'"));
    QCOMPARE(window->archive().path(), otherArchive);
    QCOMPARE(line->text(), QStringLiteral("Archivio: ") + otherArchive);
    // Ids mean something only within their own archive, so even the client from the command line
    // goes.
    QVERIFY(window->listId().isEmpty());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), otherArchive.toLocal8Bit() + "\r\n");
    ini.close();

    choose(*window, QStringLiteral("/docs/lettera.doc"));
    // Client 5 exists only in the new archive, so its name in the list shows that the window now
    // reads from there.
    m_searchAnswers = { QStringLiteral("5") };
    QTest::mouseClick(control(*window, "Picture2"), Qt::LeftButton);
    QCOMPARE(window->listNomi(), QStringList { QStringLiteral("Gialli") });

    // An installed program's demo archive says so.
    QTemporaryDir installed;
    // A bin folder with share/plicora beside it is the layout by which a program counts as
    // installed.
    QVERIFY(QDir().mkpath(installed.filePath(QStringLiteral("bin"))));
    QVERIFY(QDir().mkpath(installed.filePath(QStringLiteral("share/plicora"))));
    const QString demo = installed.filePath(QStringLiteral("share/plicora/off.mdb"));
    QVERIFY(FixtureArchive::create(demo, { { 1, QStringLiteral("Demo"), false, {}, {}, {}, {}, {} } }));
    // Whether an archive is the demo depends on the program folder, so the folder is switched for
    // this one click and set back before the checks, which may return early.
    AppPaths::setProgramFolder(installed.filePath(QStringLiteral("bin")));
    m_files.answer = demo;
    QTest::mouseClick(control(*window, "CmdScegliArchivio"), Qt::LeftButton);
    AppPaths::setProgramFolder(m_program.path());
    QCOMPARE(window->archive().path(), demo);
    QCOMPARE(line->text(), QStringLiteral("Archivio DIMOSTRATIVO (clienti di prova): ") + demo);

    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Opening for writing has emptied the file, so it again holds just the path to the shared
    // archive that later windows start with.
    ini.write(before);
}

// Real widgets are shown here, so the test needs the full QApplication that this macro creates.
QTEST_MAIN(TestFormStart)
#include "tst_formstart.moc"
