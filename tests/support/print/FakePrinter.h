#pragma once

#include "platform/print/Printer.h"

#include <QByteArray>
#include <QList>

// Records every job instead of printing it; `refusal`, when set, is thrown
// as the print system's answer.
class FakePrinter : public Printer
{
public:
    struct Job
    {
        QString destination;
        QByteArray document; // the PDF's bytes as they were when sent
        QString title;
        PrintOptions options;
    };

    int print(const QString &destination, const QString &pdfPath, const QString &title,
        const PrintOptions &options) override;
    void check(const QString &destination, const PrintOptions &options) override;
    // Every job stands as `status` says.
    JobStatus jobStatus(const QString &destination, int jobId) override;

    QList<Job> jobs;
    JobStatus status { JobStatus::State::Completed, {} };
    QString refusal;
};
