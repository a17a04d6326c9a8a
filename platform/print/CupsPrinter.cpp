/*
 * Sends PDF documents to a printer through libcups and asks what became of a job. A destination is
 * a printer URI (anything with "://"), a queue name with an optional "/instance", or empty for the
 * default queue. Checking and printing share one path: connect() opens a connection and proves
 * that the other side answers, then checked() compares the wanted options with what the
 * destination supports, and print() creates the job, streams the file and closes the document over
 * that same connection. Asking for a job's state opens a connection of its own. Failures leave as
 * PrintError with a text for the user, built from the last libcups error where that helps.
 */
#include "platform/print/CupsPrinter.h"

#include <QFile>
#include <QStringList>
#include <QUrl>
#include <cerrno>
#include <cups/cups.h>
#include <memory>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A destination that does not take the connection within this long is
// not there; a print system that, once connected, is silent this long
// while it is asked something is not answering.
constexpr int connectTimeoutMs = 10000;
// In seconds, as httpSetTimeout counts, while httpConnect2 and poll take milliseconds: 10 here and
// 10000 above are the same wait.
constexpr double silenceSeconds = 10;

// libcups keeps waiting as long as its timeout callback says so: never.
int stopWaiting(http_t *, void *)
{
    // Zero tells libcups to give up on the request; any other value would start another wait of
    // the same length.
    return 0;
}

struct DestFree
{
    // cupsFreeDests takes an array and its length; a destination got by name or by URI is an array
    // of one.
    void operator()(cups_dest_t *dest) const { cupsFreeDests(1, dest); }
};
struct InfoFree
{
    void operator()(cups_dinfo_t *info) const { cupsFreeDestInfo(info); }
};
struct HttpClose
{
    void operator()(http_t *http) const { httpClose(http); }
};
struct OptionsFree
{
    // The count and the array belong together: libcups reads as many entries as the count says,
    // and the destructor frees that many. A copy would free the same array a second time, so share
    // this by pointer or reference.
    int count = 0;
    cups_option_t *options = nullptr;
    ~OptionsFree() { cupsFreeOptions(count, options); }
    void add(const char *name, const QByteArray &value)
    {
        // cupsAddOption copies both strings, so callers may pass temporaries. It may move the
        // array, hence the address, and returns the new count. A name already present gets the new
        // value instead of a second entry.
        count = cupsAddOption(name, value.constData(), count, &options);
    }
};

using Dest = std::unique_ptr<cups_dest_t, DestFree>;
using Info = std::unique_ptr<cups_dinfo_t, InfoFree>;
using Http = std::unique_ptr<http_t, HttpClose>;

QString lastError()
{
    // libcups keeps one last error per thread and a later request overwrites it, so read it before
    // making another call to the print system.
    return QString::fromUtf8(cupsLastErrorString());
}

bool failed(ipp_status_t status)
{
    // The statuses up to this one are successes: plain OK (0), OK with attributes ignored or
    // substituted (1) and OK with conflicting attributes (2). An exact comparison with OK would
    // turn accepted jobs into errors.
    return status > IPP_STATUS_OK_CONFLICTING;
}

// The print system as users configure it: "host:port", or its socket.
QString serverName()
{
    const QString server = QString::fromUtf8(cupsServer());
    // A server starting with "/" is a socket path and has no port. Otherwise host "localhost" and
    // port 631 give "localhost:631".
    return server.startsWith(QLatin1Char('/')) ? server : QStringLiteral("%1:%2").arg(server).arg(ippPort());
}

QString describe(const QString &destination)
{
    // Worded to follow "La stampante": an empty destination reads as the default one, a named one
    // is put in quotes.
    return destination.isEmpty() ? QStringLiteral("predefinita") : QStringLiteral("\"%1\"").arg(destination);
}

// The values a destination lists for `attribute`, for telling the user what
// to choose instead.
QStringList supportedValues(http_t *http, cups_dest_t *dest, cups_dinfo_t *info, const char *attribute)
{
    QStringList values;
    // The attribute belongs to `info` and is not freed here. It is null when the destination says
    // nothing about it, and the list then stays empty.
    ipp_attribute_t *supported = cupsFindDestSupported(http, dest, info, attribute);
    for (int i = 0; supported && i < ippGetCount(supported); ++i) {
        // Null for a value that is not a string; such a value is left out.
        if (const char *value = ippGetString(supported, i, nullptr))
            values.append(QString::fromUtf8(value));
    }
    return values;
}

QStringList supportedMedia(http_t *http, cups_dest_t *dest, cups_dinfo_t *info)
{
    QStringList names;
    const int count = cupsGetDestMediaCount(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < count; ++i) {
        cups_size_t size;
        // `size` is filled only on success, so an index that cannot be read is skipped before its
        // name is used.
        if (!cupsGetDestMediaByIndex(http, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            continue;
        const pwg_media_t *media = pwgMediaForPWG(size.media);
        // Sizes without a common name ("3.875x7.5") would only crowd the list.
        if (!media || !media->ppd || QChar::fromLatin1(media->ppd[0]).isDigit())
            continue;
        const QString name = QString::fromUtf8(media->ppd);
        // Several sizes of a printer can share one common name, for instance with different
        // margins; the user needs to read it once.
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QString available(const QStringList &values)
{
    // Starts with a space so that it can be appended directly to a message: "A4" and "A5" give "
    // (disponibili: A4, A5)". With nothing to list it adds nothing, rather than empty brackets.
    return values.isEmpty() ? QString()
                            : QStringLiteral(" (disponibili: %1)").arg(values.join(QStringLiteral(", ")));
}

// A paper size by any of the names CUPS knows: PWG ("iso_a4_210x297mm"),
// IPP legacy ("a4") or PPD ("A4").
const pwg_media_t *mediaNamed(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    if (const pwg_media_t *media = pwgMediaForPWG(utf8.constData()))
        return media;
    // Of the three lookups only this one gets the name in lower case; the other two see it as the
    // user typed it. Null from the last one means that no table knows the name. Callers go on with
    // the PWG name of the result, whichever spelling found it.
    if (const pwg_media_t *media = pwgMediaForLegacy(name.toLower().toUtf8().constData()))
        return media;
    return pwgMediaForPPD(utf8.constData());
}

struct Connection
{
    // Both are set in a Connection that connect() returns; where either cannot be had, it throws
    // instead.
    Dest dest;
    Http http;
};

// A connection to `host` that gives up on a silent server.
Http connectTo(const char *host, int port, http_encryption_t encryption)
{
    // Null when no connection is made within the limit. The silence limit is a separate setting
    // and covers the requests that follow, so a server that accepts and then says nothing is also
    // given up.
    Http http(httpConnect2(host, port, nullptr, AF_UNSPEC, encryption, 1, connectTimeoutMs, nullptr));
    if (http)
        httpSetTimeout(http.get(), silenceSeconds, stopWaiting, nullptr);
    return http;
}

// Whether every address of `host` refuses a connection on `port`: libcups
// reports any failure to connect as "Host is down".
bool refusesConnection(const char *host, int port)
{
    addrinfo hints = {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *addresses = nullptr;
    // A host that cannot be resolved has refused nothing: the caller then shows the error from
    // libcups instead.
    if (getaddrinfo(host, QByteArray::number(port).constData(), &hints, &addresses) != 0)
        return false;
    bool refused = addresses != nullptr;
    // Stops at the first address that does anything but refuse. With two addresses, refused and
    // refused gives true; refused and timed out gives false. Each address tried may take up to the
    // connection limit.
    for (addrinfo *address = addresses; address && refused; address = address->ai_next) {
        const int fd
            = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK, address->ai_protocol);
        if (fd < 0)
            return false;
        int error = ::connect(fd, address->ai_addr, address->ai_addrlen) == 0 ? 0 : errno;
        // The socket does not block, so a connection under way reports EINPROGRESS. Once poll
        // finds it writable, getsockopt puts the outcome into `error` itself, 0 meaning connected.
        // A poll that runs out or fails counts as a timeout, not as a refusal.
        if (error == EINPROGRESS) {
            pollfd waiting { fd, POLLOUT, 0 };
            socklen_t size = sizeof error;
            error = ::poll(&waiting, 1, connectTimeoutMs) == 1
                    && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0
                ? error
                : ETIMEDOUT;
        }
        ::close(fd);
        refused = error == ECONNREFUSED;
    }
    freeaddrinfo(addresses);
    return refused;
}

// Whether the last request on `http` ended because the other side stopped
// answering rather than with an answer.
bool silent(http_t *http)
{
    // httpError holds the last system error on this connection, so ask before sending anything
    // else over it. A wait that ran out can show up as any of these codes, depending on where
    // libcups was waiting.
    const int error = httpError(http);
    return error == ETIMEDOUT || error == EAGAIN || error == EWOULDBLOCK;
}

Connection connect(const QString &destination)
{
    Connection connection;
    const QString shown = describe(destination);
    if (destination.contains(QLatin1String("://"))) {
        const QByteArray uri = destination.toUtf8();
        connection.dest.reset(cupsGetDestWithURI(nullptr, uri.constData()));
        char scheme[32];
        char user[256];
        char host[256];
        char resource[1024];
        int port = 0;
        // Statuses below OK are errors. Those above it are remarks, such as a missing resource
        // path, and the address is still used.
        if (!connection.dest
            || httpSeparateURI(HTTP_URI_CODING_ALL, uri.constData(), scheme, sizeof scheme, user, sizeof user,
                   host, sizeof host, &port, resource, sizeof resource)
                < HTTP_URI_STATUS_OK)
            throw PrintError(QStringLiteral("Indirizzo di stampante non valido: %1").arg(destination));
        // Connected once, here: libcups' own connecting tries again and
        // again until its time is up, also when the printer refuses.
        const bool secure = qstrcmp(scheme, "ipps") == 0;
        // "ipps" is encrypted from the start; other schemes begin in the clear and switch to
        // encryption if the printer asks for it.
        connection.http
            = connectTo(host, port, secure ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED);
        // This goes through plain sockets and not libcups, so lastError() below still tells of the
        // failed connection.
        if (!connection.http && refusesConnection(host, port))
            throw PrintError(QStringLiteral("La stampante %1 rifiuta la connessione").arg(destination));
        if (!connection.http)
            throw PrintError(
                QStringLiteral("Stampante %1 non raggiungibile: %2").arg(destination, lastError()));
        // Asked something small first, as the print system is below.
        ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
        ippAddString(
            request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
        // cupsDoRequest frees the request, and only the reply is left to delete. What the reply
        // says does not matter, not even an IPP error: any answer shows that the printer is
        // listening.
        ippDelete(cupsDoRequest(connection.http.get(), request, resource));
        if (silent(connection.http.get()))
            throw PrintError(QStringLiteral("La stampante %1 non risponde").arg(destination));
        return connection;
    }

    const QString server = serverName();
    connection.http = connectTo(cupsServer(), ippPort(), cupsEncryption());
    if (!connection.http)
        throw PrintError(
            QStringLiteral("Sistema di stampa non raggiungibile (%1): %2")
                .arg(server,
                    refusesConnection(cupsServer(), ippPort()) ? QStringLiteral("connessione rifiutata")
                                                               : lastError()));

    // Asked something small first: a print system that is there but does
    // not answer would keep cupsGetNamedDest waiting for minutes, whatever
    // the connection's time limit.
    ippDelete(cupsDoRequest(connection.http.get(), ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
    // As with a printer's own address, only silence counts: a server without a default queue
    // answers with an error and passes.
    if (silent(connection.http.get()))
        throw PrintError(QStringLiteral("Il sistema di stampa (%1) non risponde").arg(server));

    // "ufficio/bozze" becomes queue "ufficio" and instance "bozze"; "ufficio" alone has no
    // instance. An empty name is passed as null, by which libcups means the default destination.
    const int slash = destination.indexOf(QLatin1Char('/'));
    const QByteArray name = (slash < 0 ? destination : destination.left(slash)).toUtf8();
    const QByteArray instance = slash < 0 ? QByteArray() : destination.mid(slash + 1).toUtf8();
    connection.dest.reset(cupsGetNamedDest(connection.http.get(), name.isEmpty() ? nullptr : name.constData(),
        instance.isEmpty() ? nullptr : instance.constData()));
    if (!connection.dest) {
        // The order of these tests matters. Silence comes first, then errors of the print system
        // itself; what remains, OK or not found, means that the server answered and has no such
        // queue. Only then is it right to say that the printer does not exist or that no default
        // is set.
        const ipp_status_t status = cupsLastError();
        if (silent(connection.http.get()))
            throw PrintError(QStringLiteral("Il sistema di stampa (%1) non risponde").arg(server));
        if (status != IPP_STATUS_OK && status != IPP_STATUS_ERROR_NOT_FOUND)
            throw PrintError(
                QStringLiteral("Sistema di stampa non raggiungibile (%1): %2").arg(server, lastError()));
        if (destination.isEmpty())
            throw PrintError(QStringLiteral("Nessuna stampante predefinita"));
        throw PrintError(QStringLiteral("La stampante %1 non esiste").arg(shown));
    }

    // A stopped queue would hold the job without a word: say so now.
    const char *state
        = cupsGetOption("printer-state", connection.dest->num_options, connection.dest->options);
    // Options hold text, so the state comes as a decimal number in a string. A destination that
    // gives no state is let through.
    if (state && QByteArray(state).toInt() == IPP_PSTATE_STOPPED) {
        // A missing message gives an empty string, and the text below then ends without the colon.
        const QString why = QString::fromUtf8(
            cupsGetOption("printer-state-message", connection.dest->num_options, connection.dest->options));
        throw PrintError(QStringLiteral("La stampante %1 è ferma%2")
                             .arg(shown, why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    }
    const char *accepting
        = cupsGetOption("printer-is-accepting-jobs", connection.dest->num_options, connection.dest->options);
    // Only an explicit "false" stops the job; a queue that does not say is taken to accept.
    if (accepting && qstrcmp(accepting, "false") == 0)
        throw PrintError(QStringLiteral("La stampante %1 non accetta lavori").arg(shown));
    return connection;
}

// What to say when the other side went silent during a request on
// `connection`, or nullopt when it answered.
std::optional<PrintError> silence(const Connection &connection, const QString &destination)
{
    // Call it right after the request that failed, since it reads the connection's last error. It
    // sends nothing, so lastError() is still valid after it.
    if (!silent(connection.http.get()))
        return std::nullopt;
    if (destination.contains(QLatin1String("://")))
        return PrintError(QStringLiteral("La stampante %1 non risponde").arg(destination));
    return PrintError(QStringLiteral("Il sistema di stampa (%1) non risponde").arg(serverName()));
}

// A destination that takes a job with these options: its connection,
// what it says of itself, the options for the job.
struct Checked
{
    Connection connection;
    Info info;
    // Held by pointer so that a Checked can be moved out of checked() without copying the option
    // array and freeing it twice.
    std::unique_ptr<OptionsFree> options;
    QString shown;
};

// Throws PrintError when the destination is unknown, stopped, unreachable
// or does not do what `options` ask: nothing has been sent then.
Checked checked(const QString &destination, const PrintOptions &options)
{
    // Tested before connecting, so a wrong number fails at once even when the printer is off.
    if (options.copies < 1)
        throw PrintError(QStringLiteral("Numero di copie non valido: %1").arg(options.copies));
    Checked job { connect(destination), nullptr, std::make_unique<OptionsFree>(), describe(destination) };
    http_t *http = job.connection.http.get();
    cups_dest_t *dest = job.connection.dest.get();
    const QString &shown = job.shown;
    job.info.reset(cupsCopyDestInfo(http, dest));
    // Silence is reported only when the description is missing: a leftover timeout on the
    // connection does not spoil a description that did arrive.
    if (const std::optional<PrintError> silent = silence(job.connection, destination); !job.info && silent)
        throw *silent;
    if (!job.info)
        throw PrintError(QStringLiteral("La stampante %1 non risponde: %2").arg(shown, lastError()));
    cups_dinfo_t *info = job.info.get();
    OptionsFree &jobOptions = *job.options;

    // Every option is checked before sending: a printer that silently
    // ignores "fronte-retro" wastes a run of paper.
    QStringList problems;
    // A single copy is not sent as an option, so a printer that does not list copies at all can
    // still print one.
    if (options.copies > 1) {
        const QByteArray copies = QByteArray::number(options.copies);
        // Problems are gathered, not thrown one by one, so the user reads them together: "non
        // stampa 3 copie, non stampa fronte-retro". Adding an unsupported option to the job does
        // no harm, because the throw below drops the whole job.
        if (!cupsCheckDestSupported(http, dest, info, CUPS_COPIES, copies.constData()))
            problems.append(QStringLiteral("non stampa %1 copie").arg(options.copies));
        jobOptions.add(CUPS_COPIES, copies);
    }
    if (options.duplex) {
        if (!cupsCheckDestSupported(http, dest, info, CUPS_SIDES, CUPS_SIDES_TWO_SIDED_PORTRAIT))
            problems.append(QStringLiteral("non stampa fronte-retro"));
        jobOptions.add(CUPS_SIDES, CUPS_SIDES_TWO_SIDED_PORTRAIT);
    }
    if (!options.media.isEmpty()) {
        const pwg_media_t *media = mediaNamed(options.media);
        cups_size_t size;
        // The user's name is first turned into a PWG name, then matched against the printer's own
        // sizes. The job gets the name that the match returns in `size`, as the printer spells it.
        // `size` is filled only when the match succeeds, so it is used only in the else branch.
        if (!media || !cupsGetDestMediaByName(http, dest, info, media->pwg, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            problems.append(QStringLiteral("non ha il formato carta \"%1\"%2")
                                .arg(options.media, available(supportedMedia(http, dest, info))));
        else
            jobOptions.add(CUPS_MEDIA, size.media);
    }
    if (!options.tray.isEmpty()) {
        const QByteArray tray = options.tray.toUtf8();
        if (!cupsCheckDestSupported(http, dest, info, "media-source", tray.constData()))
            problems.append(
                QStringLiteral("non ha il cassetto \"%1\"%2")
                    .arg(options.tray, available(supportedValues(http, dest, info, "media-source"))));
        jobOptions.add("media-source", tray);
    }
    // Passed on as given, with no entry in `problems`. They come last, so one that names an option
    // set above, such as "sides", replaces its value.
    for (const auto &[name, value] : options.driverOptions)
        jobOptions.add(name.toUtf8().constData(), value.toUtf8());
    if (!problems.isEmpty())
        throw PrintError(QStringLiteral("La stampante %1 %2: nulla è stato inviato")
                             .arg(shown, problems.join(QStringLiteral(", "))));

    return job;
}

} // namespace

void CupsPrinter::check(const QString &destination, const PrintOptions &options)
{
    // The result is dropped: its connection and data are freed here, and no job has been created.
    checked(destination, options);
}

int CupsPrinter::print(
    const QString &destination, const QString &pdfPath, const QString &title, const PrintOptions &options)
{
    // Opened before the printer is contacted, so an unreadable file leaves no empty job behind.
    QFile document(pdfPath);
    if (!document.open(QIODevice::ReadOnly))
        throw PrintError(QStringLiteral("Impossibile leggere il documento da stampare %1").arg(pdfPath));
    const Checked job = checked(destination, options);
    http_t *http = job.connection.http.get();
    cups_dest_t *dest = job.connection.dest.get();
    const QString &shown = job.shown;
    cups_dinfo_t *info = job.info.get();
    const OptionsFree &jobOptions = *job.options;

    int jobId = 0;
    const QByteArray jobTitle = title.toUtf8();
    // Creating the job sends its title and options but no document yet. Both conditions must hold,
    // since the calls below need a valid job number.
    if (failed(cupsCreateDestJob(
            http, dest, info, &jobId, jobTitle.constData(), jobOptions.count, jobOptions.options))
        || jobId <= 0) {
        if (const std::optional<PrintError> silent = silence(job.connection, destination))
            throw *silent;
        throw PrintError(
            QStringLiteral("La stampante %1 ha rifiutato il lavoro: %2").arg(shown, lastError()));
    }

    // For failures after the job exists: cancels it, so that a job with half a document does not
    // stay in the queue. The error text is read first because cancelling overwrites it. It returns
    // the error, and the caller has to throw it.
    const auto abandon = [&](const QString &reason) {
        const QString detail = lastError();
        cupsCancelDestJob(http, dest, jobId);
        return PrintError(QStringLiteral("%1: %2").arg(reason, detail));
    };
    // The final 1 marks this as the last document of the job, so the printer need not wait for
    // more. "Continue" is the server's way of asking for the data; any other status means it will
    // not take them.
    if (cupsStartDestDocument(http, dest, info, jobId, jobTitle.constData(), CUPS_FORMAT_PDF, 0, nullptr, 1)
        != HTTP_STATUS_CONTINUE)
        throw abandon(QStringLiteral("La stampante %1 non accetta il documento").arg(shown));
    QByteArray chunk;
    // Sent in pieces of 64 KiB, so a large file is not held in memory: 150000 bytes go as 65536,
    // 65536 and 18928.
    while (!(chunk = document.read(64 * 1024)).isEmpty()) {
        if (cupsWriteRequestData(http, chunk.constData(), size_t(chunk.size())) != HTTP_STATUS_CONTINUE)
            throw abandon(QStringLiteral("Invio alla stampante %1 interrotto").arg(shown));
    }
    // read() returns nothing both at the end of the file and on an error. Without this test a file
    // that fails half way would be printed cut short as if it were whole.
    if (document.error() != QFileDevice::NoError)
        throw abandon(QStringLiteral("Impossibile leggere il documento da stampare %1").arg(pdfPath));
    // Ends the upload and waits for the reply: only now does the print system say whether it took
    // the document.
    if (failed(cupsFinishDestDocument(http, dest, info))) {
        if (const std::optional<PrintError> silent = silence(job.connection, destination))
            throw *silent;
        throw PrintError(
            QStringLiteral("La stampante %1 ha rifiutato il documento: %2").arg(shown, lastError()));
    }
    // The job is accepted, not yet printed; jobStatus() follows it by this number.
    return jobId;
}

Printer::JobStatus CupsPrinter::jobStatus(const QString &destination, int jobId)
{
    using State = JobStatus::State;
    // Not through connect(): a job of a stopped queue is still to be asked about.
    const bool isUri = destination.contains(QLatin1String("://"));
    Dest dest(isUri ? cupsGetDestWithURI(nullptr, destination.toUtf8().constData()) : nullptr);
    Http http(isUri && dest ? cupsConnectDest(
                  dest.get(), CUPS_DEST_FLAGS_NONE, connectTimeoutMs, nullptr, nullptr, 0, nullptr, nullptr)
                            : httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                connectTimeoutMs, nullptr));
    if (!http)
        throw PrintError(QStringLiteral("Sistema di stampa non raggiungibile (%1): %2")
                             .arg(isUri ? destination : QString::fromUtf8(cupsServer()), lastError()));
    const int slash = destination.indexOf(QLatin1Char('/'));
    // Jobs belong to the queue, so an instance is cut off: "ufficio/bozze" asks about "ufficio".
    const QByteArray queue = (slash < 0 ? destination : destination.left(slash)).toUtf8();
    char uri[HTTP_MAX_URI];
    if (isUri)
        qstrncpy(uri, destination.toUtf8().constData(), sizeof uri);
    else
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
            "/printers/%s", queue.constData());

    const QByteArray resource = isUri ? QUrl(destination).path().toUtf8() : QByteArrayLiteral("/");
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    // A job is identified by the printer's URI and this number together.
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char *const wanted[] = { "job-state", "job-state-reasons", "job-printer-state-message" };
    // The 3 is the length of `wanted`: change both together.
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    const std::unique_ptr<ipp_t, decltype(&ippDelete)> response(
        cupsDoRequest(http.get(), request, resource.constData()), &ippDelete);
    // A reply can arrive and still carry an error, for instance for a job that the server no
    // longer knows, so both are tested.
    if (!response || failed(cupsLastError()))
        throw PrintError(QStringLiteral("Il sistema di stampa non dice nulla del lavoro %1: %2")
                             .arg(jobId)
                             .arg(lastError()));

    JobStatus status;
    ipp_attribute_t *state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    QStringList reasons;
    // A job may give several reasons; they are collected here because the pending state below
    // depends on them.
    if (ipp_attribute_t *given = ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(given); ++i)
            reasons.append(QString::fromUtf8(ippGetString(given, i, nullptr)));
    }
    // Optional: without it the message stays as JobStatus sets it. Line breaks and runs of spaces
    // are reduced to single spaces.
    if (ipp_attribute_t *message
        = ippFindAttribute(response.get(), "job-printer-state-message", IPP_TAG_TEXT))
        status.message = QString::fromUtf8(ippGetString(message, 0, nullptr)).simplified();
    // A reply without a state counts as 0, which is no IPP job state, and so ends in the default
    // case.
    switch (state ? ippGetInteger(state, 0) : 0) {
    case IPP_JSTATE_PENDING:
        // Waiting behind a stopped queue waits for someone to start it.
        status.state = reasons.contains(QLatin1String("printer-stopped")) ? State::Stopped : State::Pending;
        break;
    case IPP_JSTATE_HELD:
        status.state = State::Held;
        break;
    case IPP_JSTATE_PROCESSING:
        status.state = State::Processing;
        break;
    case IPP_JSTATE_STOPPED:
        status.state = State::Stopped;
        break;
    case IPP_JSTATE_CANCELED:
        status.state = State::Canceled;
        break;
    case IPP_JSTATE_ABORTED:
        status.state = State::Aborted;
        break;
    case IPP_JSTATE_COMPLETED:
        status.state = State::Completed;
        break;
    default:
        // A state not listed above is an error rather than a guess, so a caller is not told that a
        // job is waiting or finished when nobody said so.
        throw PrintError(QStringLiteral("Il sistema di stampa non dice lo stato del lavoro %1").arg(jobId));
    }
    return status;
}
