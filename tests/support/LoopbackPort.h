#pragma once

// A TCP port of 127.0.0.1 nobody listens on right now, for a server a test
// starts (0 when none could be found). Another process may take it before
// the server does; the servers here are started at once.
int freeLoopbackPort();
