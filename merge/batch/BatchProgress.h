#pragma once

#include <QString>
#include <QTextStream>

// The progress of plicora-merge on a terminal: one line, "312/1000 Rossi &
// Figli S.n.c.", rewritten in place after every copy. Warnings go through
// here too, so they land on lines of their own. Control and invisible format
// characters in names and warnings (escape sequences from the archive) are
// written as "?". Without the line (stderr not
// a terminal, or --quiet) only the warnings are written.
class BatchProgress
{
public:
    // `columns`: the terminal's width, to keep the line from wrapping.
    BatchProgress(QTextStream &stream, qsizetype total, bool showLine, int columns);
    // Erases the line, so whatever follows starts on a clean line.
    ~BatchProgress();

    BatchProgress(const BatchProgress &) = delete;
    BatchProgress &operator=(const BatchProgress &) = delete;

    // One more copy done, for `name`.
    void step(const QString &name);
    // A line of its own, above the progress line.
    void warn(const QString &text);

private:
    void erase();
    void draw();

    QTextStream &m_stream;
    qsizetype m_total = 0;
    qsizetype m_done = 0;
    bool m_showLine = false;
    int m_columns = 80;
    QString m_name;
    bool m_drawn = false;
};
