#pragma once

#include <QList>
#include <QString>

// What became of one handover to a mail server.
//
// Whether a message may be handed over again follows from the kind:
// Temporary, Dropped and Unreachable leave the server without the message,
// so trying again later cannot give it twice; InDoubt is the one failure
// after which the server may hold the message (it had all of it, the final
// dot included, and its answer never came), so it must not be handed over
// again without someone checking. A connection that breaks while the last
// bytes are on their way counts as InDoubt too: the client cannot tell
// whether the end reached the server.
struct SendOutcome
{
    enum class Kind
    {
        Accepted, // 250: the server took it (for some recipients, see refusedRecipients)
        Temporary, // 4xx: not taken; `code` and `reply` are the server's (421: it is closing)
        Dropped, // the connection broke before the message was complete: not taken
        InDoubt, // the whole message went and no answer came (drop, time-out): may have been taken
        Refused, // 5xx for the message, or for every one of its recipients
        Unreachable, // no connection could be made
        LoginRefused, // the user or password was refused
        TlsFailure, // no TLS, or a certificate that is not trusted
        Unusable, // the settings themselves are wrong (scheme, plain text to a remote host)
    };

    // A recipient the server would not take. `reply` is its answer, code
    // first ("550 5.1.1 ..."): a 4xx there means it might take it later.
    struct Refusal
    {
        QString address; // as given to MailTransport::send
        QString reply;
    };

    Kind kind = Kind::Accepted;
    int code = 0; // the server's last reply code, or its refusing one; 0 when none
    QString reply; // the server's reply, or an Italian line saying what happened
    bool timedOut = false; // the server did not answer in time
    // The recipients the server refused while it took the others (Accepted),
    // or all of them (Refused, or Temporary when one refusal was 4xx). The
    // message went only to the recipients not listed here.
    QList<Refusal> refusedRecipients = {};

    bool accepted() const { return kind == Kind::Accepted; }
    // Nothing more can be sent with these settings.
    bool stopsRun() const
    {
        return kind == Kind::LoginRefused || kind == Kind::TlsFailure || kind == Kind::Unusable;
    }
};
