#include "merge/core/GenerationRun.h"

#include "archive/core/Archive.h"
#include "merge/core/MergedDocument.h"
#include "platform/core/DescribedError.h"
#include "platform/core/MessageBoxService.h"
#include "platform/document/TextDocument.h"
#include "platform/office/LibreOffice.h"
#include "platform/office/Office.h"

GenerationRun::GenerationRun(
    Office &office, const Archive &archive, RunObserver &observer, MessageBoxService &messages)
    : m_office(office)
    , m_archive(archive)
    , m_observer(observer)
    , m_messages(messages)
{
}

GenerationRun::Outcome GenerationRun::run(const QString &prototypePath, const QList<Recipient> &recipients)
{
    if (prototypePath.isEmpty()) {
        m_messages.show(MessageBoxService::Icon::Exclamation, QStringLiteral("Dati Mancanti"),
            QStringLiteral("Selezionare prima un Documento da utilizzare."));
        return Outcome::Refused;
    }
    try {
        // The office gets ready while the document is built.
        m_office.startInBackground();
        m_observer.runStarted(int(recipients.size()));

        // Every letter of the run reads the archive as it is now; a read
        // that fails later ends the run rather than leave a letter unfilled.
        const Archive archive = m_archive.forRun();
        // With nobody to write to, the prototype is not even read: the
        // output is an empty document.
        const Fragment prototype
            = recipients.isEmpty() ? Fragment() : MergedDocument::loadPrototype(m_office, prototypePath);
        QList<Recipient> letters = recipients;
        const std::unique_ptr<TextDocument> output
            = MergedDocument::build(archive, prototype, letters, m_observer);

        const QString outputPath = LibreOffice::newShownDocumentPath();
        output->save(outputPath);
        m_observer.outputReady();
        m_office.showDocument(outputPath);
        m_observer.runFinished(Outcome::Completed);
        return Outcome::Completed;
    } catch (const DescribedError &error) {
        return fail(error.description());
    } catch (const std::exception &error) {
        return fail(QStringLiteral("Errore imprevisto (%1).").arg(QString::fromLocal8Bit(error.what())));
    }
}

GenerationRun::Outcome GenerationRun::fail(const QString &reason)
{
    // The reason, as OfficeError and DocumentError carry it, tells the user
    // what to do; the office log keeps it for later.
    m_office.logFailure(reason);
    m_messages.show(MessageBoxService::Icon::Exclamation, MessageBoxService::programTitle(),
        QStringLiteral("Impossibile utilizzare LibreOffice Writer Correttamente\n") + reason);
    m_observer.runFinished(Outcome::Failed);
    return Outcome::Failed;
}
