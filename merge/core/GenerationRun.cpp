#include "merge/core/GenerationRun.h"

#include "platform/office/LibreOffice.h"
#include "merge/core/MergedDocument.h"
#include "platform/core/MessageBoxService.h"
#include "platform/office/Office.h"
#include "merge/core/RunView.h"
#include "platform/document/TextDocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>

GenerationRun::GenerationRun(Office &office, const Archive &archive, RunView &view, MessageBoxService &messages)
    : m_office(office)
    , m_archive(archive)
    , m_view(view)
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
        m_view.showProgressFrame();
        const int maximum = int(clientIds.size()) + 1;
        m_view.setProgress(0, maximum);

        const Fragment prototype = MergedDocument::loadPrototype(m_office, prototypePath);
        QElapsedTimer sinceRepaint;
        sinceRepaint.start();
        const std::unique_ptr<TextDocument> output
            = MergedDocument::build(m_archive, prototype, clientIds, m_view, [&](int done) {
                  m_view.setProgress(done, maximum);
                  // Let the window repaint now and then, without taking input.
                  if (sinceRepaint.elapsed() > 50) {
                      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                      sinceRepaint.restart();
                  }
              });

        const QString outputPath = LibreOffice::newShownDocumentPath();
        output->save(outputPath);
        m_view.hideProgressFrame();
        m_office.showDocument(outputPath);
        m_view.resetMainWindow();
        return Outcome::Completed;
    } catch (const std::exception &) {
        // OfficeError, DocumentError or anything else: the user only learns
        // that the word processor could not do the work.
        m_messages.show(MessageBoxService::Icon::Exclamation, MessageBoxService::programTitle(),
            QStringLiteral("Impossibile utilizzare Microsoft Word Correttamente"));
        return Outcome::Failed;
    }
}
