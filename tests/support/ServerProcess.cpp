/*
 * Runs prctl in the child before exec; the setting outlives exec.
 */
#include "tests/support/ServerProcess.h"

#include <QProcess>
#include <csignal>
#include <sys/prctl.h>

void ServerProcess::endWithTheTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}
