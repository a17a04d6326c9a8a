#include "merge/batch/BatchProgress.h"

namespace {

// Back to the start of the line and clear it (ANSI/VT100).
const char *eraseLine = "\r\x1b[K";

// Text from the archive, harmless on a terminal: control characters
// (escape sequences, bell, line ends) and invisible format characters
// (bidirectional overrides) become "?".
QString printable(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char('?');
    }
    return result;
}

} // namespace

BatchProgress::BatchProgress(QTextStream &stream, qsizetype total, bool showLine, int columns)
    : m_stream(stream)
    , m_total(total)
    , m_showLine(showLine)
    , m_columns(columns > 1 ? columns : 80)
{
}

BatchProgress::~BatchProgress()
{
    erase();
}

void BatchProgress::step(const QString &name)
{
    ++m_done;
    m_name = printable(name);
    draw();
}

void BatchProgress::warn(const QString &text)
{
    erase();
    m_stream << printable(text) << Qt::endl;
    if (m_done > 0)
        draw();
}

void BatchProgress::erase()
{
    if (!m_drawn)
        return;
    m_stream << eraseLine;
    m_stream.flush();
    m_drawn = false;
}

void BatchProgress::draw()
{
    if (!m_showLine)
        return;
    QString line = QStringLiteral("%1/%2 %3").arg(m_done).arg(m_total).arg(m_name);
    // A line as wide as the terminal would wrap, and \r would then rewrite
    // only its last part.
    line.truncate(m_columns - 1);
    m_stream << eraseLine << line;
    m_stream.flush();
    m_drawn = true;
}
