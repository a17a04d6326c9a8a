#include "merge/core/GenerationRun.h"

#include "platform/office/LibreOffice.h"
#include "merge/core/MergedDocument.h"
#include "platform/core/DescribedError.h"
#include "platform/core/MessageBoxService.h"
#include "platform/office/Office.h"
#include "merge/core/RunView.h"
#include "platform/document/TextDocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>

GenerationRun::GenerationRun(Office &office, RunView &view, MessageBoxService &messages)
    : m_office(office)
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
            = MergedDocument::build(prototype, clientIds, m_view, [&](int done) {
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
    return Outcome::Failed;
}
