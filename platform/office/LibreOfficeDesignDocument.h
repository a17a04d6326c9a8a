#pragma once

#include "platform/office/DesignDocument.h"

#include <com/sun/star/frame/XModel.hpp>
#include <memory>

class OfficeSession;

// A visible Writer document of our office. It keeps the session alive as long
// as it exists, so its office is not stopped under it.
class LibreOfficeDesignDocument : public DesignDocument
{
public:
    LibreOfficeDesignDocument(
        std::shared_ptr<OfficeSession> session, css::uno::Reference<css::frame::XModel> model);
    ~LibreOfficeDesignDocument() override;

    bool isAlive() const override;
    void insertAtCursor(const QString &text) override;
    void surroundSelection(const QString &before, const QString &after) override;
    QString text() const override;
    void close() override;

private:
    [[noreturn]] void fail(const QString &what) const;

    // Declared first so the document reference goes before the bridge does.
    std::shared_ptr<OfficeSession> m_session;
    css::uno::Reference<css::frame::XModel> m_model;
};
