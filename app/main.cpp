#include "app/core/SessionPasswords.h"
#include "app/core/SessionTokens.h"
#include "app/ui/FormStart.h"
#include "app/ui/MailSendDialog.h"
#include "app/ui/PostalDialog.h"
#include "archive/ui/FormLookupAuto.h"
#include "archive/ui/FormRicercaCliente.h"
#include "archive/ui/FormScadenze.h"
#include "merge/mail/MailSettings.h"
#include "merge/post/PostSettings.h"
#include "platform/core/QtSettingsStore.h"
#include "platform/core/TerminationSignals.h"
#include "platform/database/ArchiveDatabase.h"
#include "platform/mail/PasswordSource.h"
#include "platform/office/LibreOffice.h"
#include "platform/print/CupsPrinter.h"
#include "platform/widgets/DesktopUrlOpener.h"
#include "platform/widgets/HelpKey.h"
#include "platform/widgets/QtFileChooser.h"
#include "platform/widgets/QtFileViewer.h"
#include "platform/widgets/QtMessageBox.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLayout>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>

int main(int argc, char *argv[])
{
    // The window asks the keyring, never the environment: a password given
    // there leaves it before any office or shell could inherit it.
    EnvironmentSecrets::takeFromEnvironment();

    // The arguments are the user's client identifier, never options for Qt:
    // keep them all and let Qt see only the program's name.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs(
            "Plicora: nessuno schermo disponibile (DISPLAY non impostato): impossibile aprire la finestra.\n",
            stderr);
        return 2;
    }

    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Plicora"));
    // The interface is Italian, Qt's own dialogs included.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_it"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    // The layout was drawn with the classic Windows fonts: prefer the
    // metric-compatible families where they are installed.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
        { QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans") });
    QFont::insertSubstitutions(
        QStringLiteral("Arial"), { QStringLiteral("Liberation Sans"), QStringLiteral("Arimo") });
    QFont::insertSubstitutions(
        QStringLiteral("Arial Black"), { QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans") });

    QtMessageBox messages;
    QtFileChooser files;
    QtSettingsStore settings;

    LibreOffice office;
    // The mail password lives in the keyring, or in here until the program ends.
    SystemKeyring keyring;
    SessionPasswords passwords(keyring);
    SessionTokens tokens(passwords);
    DesktopUrlOpener browser;
    QtFileViewer viewer;

    FormStart::Services services;
    services.messages = &messages;
    services.files = &files;
    services.settings = &settings;
    services.office = &office;
    services.viewer = &viewer;
    services.searchClient = [&viewer](QWidget *parent, const Archive &archive) -> std::optional<QStringList> {
        FormRicercaCliente dialog(archive, parent);
        // F1 only: the search keeps the layout of the program it replaces.
        HelpKey::attach(dialog, &viewer, QStringLiteral("ricerca"))->hide();
        dialog.exec();
        if (!dialog.allListed().isEmpty())
            return dialog.allListed();
        const std::optional<QString> chosen = dialog.chosenClientId();
        if (!chosen)
            return std::nullopt;
        return QStringList { *chosen };
    };
    services.findMaintenanceDue
        = [&viewer](QWidget *parent, const Archive &archive) -> std::optional<QList<Recipient>> {
        const QString path = archive.path();
        FormScadenze dialog(
            archive.clock(),
            [path](const DateSpan &span) {
                return RecipientSelection::maintenanceDue(ArchiveDatabase::open(path), span);
            },
            parent);
        dialog.layout()->addWidget(HelpKey::attach(dialog, &viewer, QStringLiteral("scadenze")));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.found();
    };
    services.choosePostal = [&](QWidget *parent, bool labels) -> std::optional<PostalChoice> {
        // The window's documents are printed from the office, on the
        // default printer: its offset is the one kept for it.
        const PostalLayout kept { PostSettings::capitals(settings),
            PostSettings::offset(settings, QString()) };
        // The envelopes' sender is the mail's, unless the dialog is told otherwise.
        QStringList sender;
        if (const std::optional<Mailbox> mailbox = MailSettings::load(settings).sender()) {
            if (!mailbox->name.isEmpty())
                sender.append(mailbox->name);
            sender.append(mailbox->address);
        }
        PostalDialog dialog(labels ? PostalDialog::Kind::Labels : PostalDialog::Kind::Envelopes, kept, sender,
            &files, &viewer, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const PostalChoice choice = dialog.choice();
        PostSettings::setCapitals(settings, choice.layout.capitals);
        PostSettings::setOffset(settings, QString(), choice.layout.offsetMm);
        return choice;
    };
    services.chooseEquipment = [&messages](QWidget *parent, const Archive &archive, const QString &clientId,
                                   const QString &clientName) {
        FormLookupAuto dialog(archive, clientId, clientName, parent, &messages);
        dialog.exec();
        return EquipmentChoice { dialog.chosenEquipment(), dialog.firstForAll() };
    };

    CupsPrinter printer; // the fax queue's
    const auto sendBy = [&](bool fax) {
        return [&, fax](QWidget *parent, const Archive &archive, const QString &prototypePath,
                   const QList<Recipient> &letters) {
            MailSendDialog::Services mail;
            mail.settings = &settings;
            mail.passwords = &passwords;
            mail.tokens = &tokens;
            mail.browser = &browser;
            mail.messages = &messages;
            mail.files = &files;
            mail.viewer = &viewer;
            mail.office = &office;
            mail.makeOffice = &LibreOffice::numbered;
            mail.chooseEquipment = services.chooseEquipment;
            mail.fax = fax;
            mail.printer = &printer;
            try {
                const Archive run = archive.forRun();
                MailSendDialog dialog(mail, archive, run, prototypePath, letters, parent);
                dialog.exec();
            } catch (const DescribedError &error) {
                messages.show(MessageBoxService::Icon::Exclamation,
                    fax ? QStringLiteral("Invio per fax") : QStringLiteral("Invio per e-mail"),
                    error.description());
            }
        };
    };
    services.sendMail = sendBy(false);
    services.sendFax = sendBy(true);

    FormStart window(services);
    messages.setParent(&window);
    files.setOwner(&window);
    if (!window.load(arguments))
        return 1;
    // From here on a SIGTERM, SIGINT or SIGHUP ends the program as closing
    // its window does: the background office ends, a shown letter stays open.
    TerminationSignals termination;
    // A run in progress stops first: it would otherwise finish and show its letters.
    QObject::connect(&termination, &TerminationSignals::received, &window, &FormStart::stopRun);
    QObject::connect(&termination, &TerminationSignals::received, &application, &QCoreApplication::quit);
    // The office takes seconds to start: have it ready before the first run.
    LibreOffice::removeOldShownDocuments();
    office.startInBackground();
    window.show();
    return application.exec();
}
