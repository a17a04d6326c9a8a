#pragma once

#include <QString>

// Whether `host` names this machine: "localhost", "::1" or an address of
// 127.0.0.0/8 written as four decimal numbers. The one place where plain
// text (smtp://, imap://, http://) is accepted.
bool isLoopbackHost(const QString &host);
