#pragma once

#include "platform/office/Office.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <memory>

// What happened to a fake design document, kept after its owner released it.
struct FakeDesignState
{
    bool alive = true; // false: the user has closed the document
    QStringList inserted; // every text inserted at the cursor
    QList<QPair<QString, QString>> surrounded; // every pair put around the selection
    QStringList events; // "close", "released"
};

class FakeDesignDocument : public DesignDocument
{
public:
    explicit FakeDesignDocument(std::shared_ptr<FakeDesignState> state);
    ~FakeDesignDocument() override;

    bool isAlive() const override { return m_state->alive; }
    void insertAtCursor(const QString &text) override;
    void surroundSelection(const QString &before, const QString &after) override;
    QString text() const override;
    void close() override;

private:
    std::shared_ptr<FakeDesignState> m_state;
};

// An office that shows nothing: it remembers what it was asked and can be
// told to fail. Prototypes are taken as they are (ODF only).
class FakeOffice : public Office
{
public:
    void startInBackground() override;
    QString prototypeAsOdt(const QString &path) override;
    void showDocument(const QString &odtPath) override;
    void convert(const QString &odtPath, const QString &outPath) override;
    std::unique_ptr<DesignDocument> createDesignDocument() override;
    void logFailure(const QString &reason) override;

    int starts = 0;
    QStringList loggedFailures;
    QStringList shownDocuments;
    // The main text of the last document shown, read when it was shown.
    QStringList shownParagraphs;
    bool failShowing = false;

    // Design documents: none can be had when the office is unavailable.
    bool available = true;
    int documentsCreated = 0;
    std::shared_ptr<FakeDesignState> document = std::make_shared<FakeDesignState>();
};
