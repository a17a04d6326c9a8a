#include "merge/core/GenerationRun.h"

#include "platform/office/LibreOffice.h"
#include "merge/core/MergedDocument.h"
#include "platform/core/MessageBoxService.h"
#include "platform/office/Office.h"
#include "platform/document/TextDocument.h"


GenerationRun::GenerationRun(
    Office &office, const Archive &archive, RunObserver &observer, MessageBoxService &messages)
    : m_office(office)
    , m_archive(archive)
    , m_observer(observer)
    , m_messages(messages)
{
}

GenerationRun::Outcome GenerationRun::run(const QString &prototypePath, const QStringList &clientIds)
{
    if (prototypePath.isEmpty()) {
        m_messages.show(MessageBoxService::Icon::Exclamation, QStringLiteral("Dati Mancanti"),
            QStringLiteral("Selezionare prima un Documento da utilizzare."));
        return Outcome::Refused;
    }
    try {
        // The office gets ready while the document is built.
        m_office.startInBackground();
        m_observer.runStarted(int(clientIds.size()));

        const Fragment prototype = MergedDocument::loadPrototype(m_office, prototypePath);
        const std::unique_ptr<TextDocument> output
            = MergedDocument::build(m_archive, prototype, clientIds, m_observer);

        const QString outputPath = LibreOffice::newShownDocumentPath();
        output->save(outputPath);
        m_observer.outputReady();
        m_office.showDocument(outputPath);
        m_observer.runFinished(Outcome::Completed);
        return Outcome::Completed;
    } catch (const std::exception &) {
        // OfficeError, DocumentError or anything else: the user only learns
        // that the word processor could not do the work.
        m_messages.show(MessageBoxService::Icon::Exclamation, MessageBoxService::programTitle(),
            QStringLiteral("Impossibile utilizzare Microsoft Word Correttamente"));
        m_observer.runFinished(Outcome::Failed);
        return Outcome::Failed;
    }
}
