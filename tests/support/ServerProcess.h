#pragma once

class QProcess;

// A server a test starts (SMTP, IMAP, CUPS, OAuth2) ends with the test's
// process, also when the test crashes or is killed before it could stop
// the server: the kernel sends the server SIGKILL when its parent goes.
// Call before QProcess::start.
namespace ServerProcess {

void endWithTheTest(QProcess &process);

} // namespace ServerProcess
