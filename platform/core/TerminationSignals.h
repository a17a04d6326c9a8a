#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into the Qt signal received(), delivered
// by the event loop of the thread that made the object, so that the program
// can end through its normal exit path (its event loop ends, destructors
// stop what it started) rather than die in the middle of its work.
//
// One instance at a time per process; the destructor gives the three signals
// back their default action, so a second Ctrl+C while the program is ending
// ends it at once.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};
