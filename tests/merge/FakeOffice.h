#pragma once

#include "Office.h"

#include <QStringList>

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

    int starts = 0;
    QStringList shownDocuments;
    // The main text of the last document shown, read when it was shown.
    QStringList shownParagraphs;
    bool failShowing = false;
};
