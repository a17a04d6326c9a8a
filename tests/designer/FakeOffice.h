#pragma once

#include "Office.h"

#include <QStringList>
#include <memory>

// What happened to the design document, kept after the window released it.
struct FakeDesignState
{
    bool alive = true; // false: the user has closed the document
    QStringList inserted; // every text inserted at the cursor
    QStringList events; // "close", "released"
};

class FakeDesignDocument : public DesignDocument
{
public:
    explicit FakeDesignDocument(std::shared_ptr<FakeDesignState> state);
    ~FakeDesignDocument() override;

    bool isAlive() const override { return m_state->alive; }
    void insertAtCursor(const QString &text) override;
    QString text() const override;
    void close() override;

private:
    std::shared_ptr<FakeDesignState> m_state;
};

// An office that hands out one fake design document, or none when it is
// unavailable. The other calls are not used by the designer and fail.
class FakeOffice : public Office
{
public:
    void startInBackground() override { }
    QString prototypeAsOdt(const QString &path) override;
    void showDocument(const QString &odtPath) override;
    void convert(const QString &odtPath, const QString &outPath) override;
    std::unique_ptr<DesignDocument> createDesignDocument() override;

    bool available = true;
    int documentsCreated = 0;
    std::shared_ptr<FakeDesignState> document = std::make_shared<FakeDesignState>();
};
