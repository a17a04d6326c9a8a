/*
 * Stands in for the office by recording what it is asked to do. FakeOffice hands the same
 * FakeDesignState to every design document it creates, so the record outlives a released document,
 * and several documents made by one office write into one record. Clearing the state's alive flag
 * makes the insert, surround and text calls throw, while close() and destruction still log their
 * events.
 */
#include "tests/support/office/FakeOffice.h"

#include "platform/document/TextDocument.h"
#include "platform/office/OfficeError.h"

#include <QFile>

namespace {

OfficeError gone()
{
    return OfficeError(QStringLiteral("Il documento è stato chiuso"));
}

} // namespace

FakeDesignDocument::FakeDesignDocument(std::shared_ptr<FakeDesignState> state)
    : m_state(std::move(state))
{
}

FakeDesignDocument::~FakeDesignDocument()
{
    m_state->events << QStringLiteral("released");
}

void FakeDesignDocument::insertAtCursor(const QString &text)
{
    if (!m_state->alive)
        throw gone();
    m_state->inserted << text;
}

void FakeDesignDocument::surroundSelection(const QString &before, const QString &after)
{
    if (!m_state->alive)
        throw gone();
    m_state->surrounded.append({ before, after });
}

QString FakeDesignDocument::text() const
{
    if (!m_state->alive)
        throw gone();
    // Inserted pieces are joined without a separator: "a" and "b" read back as "ab". Pairs put
    // around the selection are not part of it.
    return m_state->inserted.join(QString());
}

void FakeDesignDocument::close()
{
    m_state->events << QStringLiteral("close");
}

void FakeOffice::startInBackground()
{
    ++starts;
}

QString FakeOffice::prototypeAsOdt(const QString &path)
{
    return path;
}

void FakeOffice::showDocument(const QString &odtPath)
{
    // Thrown before anything is recorded, so both lists still describe the previous document.
    if (failShowing)
        throw OfficeError(QStringLiteral("Finto ufficio: impossibile mostrare il documento"));
    shownDocuments.append(odtPath);
    shownParagraphs = TextDocument::open(odtPath)->paragraphTexts();
}

void FakeOffice::convert(const QString &odtPath, const QString &outPath)
{
    // QFile::copy refuses to overwrite, so an earlier output has to go first.
    QFile::remove(outPath);
    if (!QFile::copy(odtPath, outPath))
        throw OfficeError(QStringLiteral("Finto ufficio: impossibile scrivere %1").arg(outPath));
}

std::unique_ptr<DesignDocument> FakeOffice::createDesignDocument()
{
    // A refused request is not counted in documentsCreated.
    if (!available)
        throw OfficeError(QStringLiteral("Impossibile avviare LibreOffice"));
    ++documentsCreated;
    return std::make_unique<FakeDesignDocument>(document);
}

void FakeOffice::logFailure(const QString &reason)
{
    loggedFailures.append(reason);
}
