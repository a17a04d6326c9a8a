/*
 * Stands in for the office in the designer tests and records the calls on its document. The record
 * is a state shared by the FakeOffice and the documents it creates, so a test can still read it
 * after the window has released its document. Clearing alive makes insertAtCursor() and text()
 * throw; clearing available makes createDesignDocument() throw.
 */
#include "FakeOffice.h"

#include "OfficeError.h"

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

QString FakeDesignDocument::text() const
{
    if (!m_state->alive)
        throw gone();
    return m_state->inserted.join(QString());
}

void FakeDesignDocument::close()
{
    // Neither throws nor changes alive, so closing is recorded even after the user has closed the
    // document.
    m_state->events << QStringLiteral("close");
}

QString FakeOffice::prototypeAsOdt(const QString &)
{
    throw OfficeError(QStringLiteral("non previsto"));
}

void FakeOffice::showDocument(const QString &)
{
    throw OfficeError(QStringLiteral("non previsto"));
}

void FakeOffice::convert(const QString &, const QString &)
{
    throw OfficeError(QStringLiteral("non previsto"));
}

std::unique_ptr<DesignDocument> FakeOffice::createDesignDocument()
{
    if (!available)
        throw OfficeError(QStringLiteral("Impossibile avviare LibreOffice"));
    // Counts successful creations only; an unavailable office has already thrown.
    ++documentsCreated;
    return std::make_unique<FakeDesignDocument>(document);
}
