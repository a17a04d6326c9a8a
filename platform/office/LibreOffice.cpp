#include "platform/office/LibreOffice.h"

#include "platform/core/AppPaths.h"
#include "platform/core/Logging.h"
#include "platform/core/ReadableFile.h"
#include "platform/core/SafeWrite.h"
#include "platform/core/SystemClock.h"
#include "platform/core/WrittenFile.h"
#include "platform/office/LetterPageCounts.h"
#include "platform/office/LetterPageReferences.h"
#include "platform/office/LibreOfficeDesignDocument.h"
#include "platform/office/OfficeLog.h"
#include "platform/office/OfficeSession.h"
#include "platform/office/OfficeWatchdog.h"
#include "platform/office/PrototypeCache.h"
#include "platform/office/Uno.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStorageInfo>
#include <QUuid>
#include <cerrno>
#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/view/XViewCursor.hpp>
#include <future>
#include <optional>

using namespace css;

namespace {

// Less room than this on the disk after a failed store means the disk was full.
constexpr qint64 minimumFreeSpace = 4 * 1024 * 1024;

// How long a conversion may take at least: a minute, and a minute more for
// every megabyte of document (about 1,000 pages of letters, which take the
// office some 5 s). $PLICORA_OFFICE_TIME_LIMIT sets the minute in seconds,
// for a slow machine or a test. A document that proves costly to the office
// gets more (see convertLetters).
std::chrono::milliseconds conversionLimit(const QString &odtPath)
{
    bool ok = false;
    const int base = qEnvironmentVariableIntValue("PLICORA_OFFICE_TIME_LIMIT", &ok);
    const std::chrono::milliseconds minute = std::chrono::seconds(ok && base > 0 ? base : 60);
    const qint64 megabytes = QFileInfo(odtPath).size() / (1024 * 1024);
    return minute * (1 + megabytes);
}

QString quoted(const QString &path)
{
    return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path));
}

// Closes a document we opened hidden, whatever happens on the way.
class HiddenDocument
{
public:
    explicit HiddenDocument(uno::Reference<lang::XComponent> component)
        : m_component(std::move(component))
    {
    }
    // A destructor must not throw, even when the office has died and the call cannot reach it, so
    // failures end here.
    ~HiddenDocument()
    {
        try {
            // True hands over ownership: if something in the office vetoes the close, it becomes
            // responsible for closing the document later.
            uno::Reference<util::XCloseable>(m_component, uno::UNO_QUERY_THROW)->close(true);
        } catch (const uno::Exception &) {
        }
    }
    // A copy would close the same document a second time.
    HiddenDocument(const HiddenDocument &) = delete;
    HiddenDocument &operator=(const HiddenDocument &) = delete;
    const uno::Reference<lang::XComponent> &component() const { return m_component; }

private:
    uno::Reference<lang::XComponent> m_component;
};

// The import filter the office chose for a loaded document.
QString filterOf(const uno::Reference<lang::XComponent> &component)
{
    // The arguments of a loaded model describe how it was loaded, including the name of the filter
    // that was used.
    const uno::Sequence<beans::PropertyValue> arguments
        = uno::Reference<frame::XModel>(component, uno::UNO_QUERY_THROW)->getArgs();
    for (const beans::PropertyValue &argument : arguments) {
        rtl::OUString name;
        if (argument.Name == "FilterName" && (argument.Value >>= name))
            return Uno::toQString(name);
    }
    // An empty name matches neither the "Text" nor the "HTML" test in prototypeAsOdt(), so such a
    // document goes on to be stored.
    return {};
}

// The formats convert() writes, by file extension.
const char *exportFilter(const QString &suffix)
{
    // These are the office's internal filter names and must be spelled exactly so. The comparison
    // is case-sensitive: convert() lowers the suffix first, so "Lettera.PDF" arrives here as
    // "pdf".
    if (suffix == QLatin1String("docx"))
        return "MS Word 2007 XML";
    if (suffix == QLatin1String("doc"))
        return "MS Word 97";
    if (suffix == QLatin1String("rtf"))
        return "Rich Text Format";
    if (suffix == QLatin1String("pdf"))
        return "writer_pdf_Export";
    // convert() copies an .odt without using this filter, but the entry is still needed: a null
    // result would make it refuse the format.
    if (suffix == QLatin1String("odt"))
        return "writer8";
    return nullptr;
}

// A name beside `target` to write to first, so `target` itself is only ever
// replaced whole. Refuses a target that is a link or not a regular file.
// The office locks what it writes with ".~lock.<name>#" beside it and leaves
// the lock behind when the write fails (a full disk): remove both.
void removeFailedWrite(const QString &path)
{
    // For "/tmp/a.pdf" this removes "/tmp/a.pdf" and "/tmp/.~lock.a.pdf#". A file that is not
    // there is no error.
    const QFileInfo file(path);
    QFile::remove(path);
    QFile::remove(file.dir().filePath(QStringLiteral(".~lock.") + file.fileName() + QLatin1Char('#')));
}

QString temporaryBeside(const QString &target)
{
    // A refused target skips the creation, so an empty `part` covers both failures and `error`
    // holds the reason for whichever happened. From here on the caller has to remove or commit the
    // file.
    QString error = SafeWrite::refusal(target);
    const QString part = error.isEmpty() ? SafeWrite::createTemporaryBeside(target, &error) : QString();
    if (part.isEmpty())
        throw OfficeError(error);
    return part;
}

void replaceFile(const QString &from, const QString &to)
{
    QString error;
    if (!SafeWrite::commit(from, to, &error))
        throw OfficeError(error);
}

// The office says little more than "error" when a disk fills up: a store
// that failed on a full disk gets the real reason.
OfficeError storeFailure(OfficeSession &office, const QString &what, const QString &part)
{
    // Asks about the folder, so it works even if `part` was not written. Call it before removing
    // `part`, since the removal frees the very space being measured. With 3 MiB left the reason is
    // a full disk; with 5 MiB the office's own failure is reported. A negative value means the
    // space is unknown.
    const qint64 free = QStorageInfo(QFileInfo(part).absolutePath()).bytesAvailable();
    if (free >= 0 && free < minimumFreeSpace)
        return OfficeError(what + QStringLiteral(": ") + SafeWrite::reasonFor(ENOSPC) + QLatin1Char('.'));
    return office.failure(what);
}

// The page of the PDF each of the `letters` letters of `document` starts
// on. As many pages laid out as letters means a page each, and no blank
// page between them, which one question tells; only a document with more
// pages has every start looked up, at a round trip to the office or more
// for each of its fields.
QList<int> letterStartPages(const uno::Reference<frame::XModel> &document, qsizetype letters)
{
    sal_Int32 pages = 0;
    uno::Reference<beans::XPropertySet>(document->getCurrentController(), uno::UNO_QUERY_THROW)
        ->getPropertyValue("PageCount")
        >>= pages;
    if (pages != letters)
        return LetterPageCounts::letterStartPages(document);
    QList<int> starts;
    for (int page = 1; page <= pages; ++page)
        starts.append(page);
    return starts;
}

} // namespace

class LibreOffice::Private
{
public:
    // The running office, started now unless it already runs or is starting.
    std::shared_ptr<OfficeSession> session();
    // The session, for work that opens windows: refused without a display
    // and on an office started without one; `what` opens the description.
    std::shared_ptr<OfficeSession> windowedSession(const QString &what);
    void startInBackground();
    // Loads a document hidden, never for editing: the file is not locked.
    uno::Reference<lang::XComponent> loadHidden(
        OfficeSession &office, const QString &path, const QString &what);

    QString program;
    int profileNumber = 1;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    std::future<std::shared_ptr<OfficeSession>> starting;
    std::shared_ptr<OfficeSession> running;
    // The longest a letter took this office to convert so far: a document
    // that costs the office much takes as much in every conversion.
    std::chrono::milliseconds costPerLetter { 0 };
};

void LibreOffice::Private::startInBackground()
{
    // A pending start counts as an office, so repeated calls do not launch a second one.
    if (starting.valid() || (running && running->isAlive()))
        return;
    // Lets go of a dead session before its successor is started.
    running.reset();
    OfficeSession::Options options;
    options.program = program;
    options.firstProfile = profileNumber;
    // Decided once per start; windowedSession() later asks the session itself how it was started.
    options.headless = !LibreOffice::canShowWindows();
    // The thread gets copies of the options and of this pointer and touches nothing of Private,
    // whose fields may change meanwhile.
    const std::shared_ptr<std::atomic<bool>> stop = cancel;
    // The async policy runs the start at once on its own thread; without it the library could put
    // the work off until get(). An exception thrown by the start is kept in the future and comes
    // out there.
    starting = std::async(std::launch::async,
        [options, stop]() -> std::shared_ptr<OfficeSession> { return OfficeSession::start(options, *stop); });
}

std::shared_ptr<OfficeSession> LibreOffice::Private::windowedSession(const QString &what)
{
    // Checked before session(), so that no office is started just to be refused.
    if (!canShowWindows())
        throw OfficeError(what + QStringLiteral(": nessuno schermo disponibile."));
    std::shared_ptr<OfficeSession> office = session();
    // The office may have been started when no display was seen, for instance before the Qt
    // application existed, and it cannot gain windows afterwards.
    if (office->isHeadless())
        throw OfficeError(what + QStringLiteral(": LibreOffice è stato avviato senza schermo."));
    return office;
}

std::shared_ptr<OfficeSession> LibreOffice::Private::session()
{
    if (running && !running->isAlive())
        running.reset();
    if (!running) {
        // Does nothing if a start is already pending. get() then waits and either gives the
        // session or rethrows the failure of the start; in both cases `starting` is left empty, so
        // a later call can try again.
        startInBackground();
        // The start has its own time limit, so this wait ends.
        running = std::exchange(starting, {}).get();
    }
    return running;
}

uno::Reference<lang::XComponent> LibreOffice::Private::loadHidden(
    OfficeSession &office, const QString &path, const QString &what)
{
    uno::Reference<lang::XComponent> component;
    try {
        const uno::Reference<frame::XComponentLoader> loader(office.desktop(), uno::UNO_QUERY_THROW);
        // Besides being hidden and read-only, the document runs no macros and does not update its
        // links, so loading asks the user nothing about either. Read-only concerns the file:
        // convert() still changes the page counts in memory before it exports.
        component = loader->loadComponentFromURL(Uno::fileUrl(path), rtl::OUString("_blank"), 0,
            Uno::properties(
                { Uno::property("Hidden", uno::Any(true)), Uno::property("ReadOnly", uno::Any(true)),
                    Uno::property("MacroExecutionMode", uno::Any(document::MacroExecMode::NEVER_EXECUTE)),
                    Uno::property("UpdateDocMode", uno::Any(document::UpdateDocMode::NO_UPDATE)) }));
    } catch (const uno::Exception &) {
        throw office.failure(what);
    }
    // The loader can also fail without an exception, by returning no component. Callers may
    // therefore rely on the result being non-null.
    if (!component.is())
        throw OfficeError(what + QStringLiteral(": il file non è un documento leggibile o è danneggiato."));
    return component;
}

LibreOffice::LibreOffice()
    : d(std::make_unique<Private>())
{
    // The default applies when the variable is not set at all; one set to an empty string gives an
    // empty program name.
    d->program = qEnvironmentVariable("PLICORA_SOFFICE", QStringLiteral("soffice"));
}

LibreOffice::~LibreOffice()
{
    *d->cancel = true;
    // The flag is set before this wait, so that the start can notice it and end early. A session
    // that came up all the same is collected, to be released below like any other.
    if (d->starting.valid()) {
        try {
            d->running = d->starting.get();
        } catch (...) {
            // A start that failed or was cancelled has nothing to stop.
        }
    }
    // A design document still held keeps the session until it goes.
    d->running.reset();
}

// Counts from the next start, as does setProfileNumber(), so call both before anything that needs
// the office.
void LibreOffice::setProgram(const QString &program)
{
    d->program = program;
}

std::unique_ptr<Office> LibreOffice::numbered(int number)
{
    auto office = std::make_unique<LibreOffice>();
    office->setProfileNumber(number);
    return office;
}

void LibreOffice::setProfileNumber(int number)
{
    d->profileNumber = number;
}

bool LibreOffice::canShowWindows()
{
    // The variable is what counts until a QGuiApplication exists; then the platform Qt really
    // loaded takes its place, which may differ, for example through a -platform argument.
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        platform = QGuiApplication::platformName();
    // Compared by prefix because the value may carry options after a colon, as in "offscreen:...".
    if (platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal")))
        return false;
    // A variable that is set but empty counts as no display.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

static QString shownDocumentsFolder()
{
    const QString folder = AppPaths::cacheFolder() + QStringLiteral("/shown");
    QDir().mkpath(folder);
    return folder;
}

QString LibreOffice::newShownDocumentPath()
{
    // Id128 gives 32 hexadecimal digits without braces or hyphens. Both values go into one arg()
    // call, so a percent sign in the folder's path is not taken for a placeholder. The file itself
    // is not created.
    return QStringLiteral("%1/%2.odt")
        .arg(shownDocumentsFolder(), QUuid::createUuid().toString(QUuid::Id128));
}

void LibreOffice::removeOldShownDocuments()
{
    // Takes the files directly in the folder, whoever made them, and leaves subfolders alone. Call
    // it before this run writes documents to show, or they go too.
    QDir folder(shownDocumentsFolder());
    for (const QString &name : folder.entryList(QDir::Files))
        folder.remove(name);
}

void LibreOffice::startInBackground()
{
    d->startInBackground();
}

void LibreOffice::waitUntilStarted()
{
    d->session();
}

qint64 LibreOffice::processId() const
{
    // Still 0 while a background start is under way, since `running` is filled by session();
    // pipeName() is empty for the same time.
    return d->running ? d->running->processId() : 0;
}

QString LibreOffice::pipeName() const
{
    return d->running ? d->running->pipeName() : QString();
}

QString LibreOffice::prototypeAsOdt(const QString &path)
{
    const QFileInfo prototype(path);
    // The cheap checks come first, so an unreadable or empty prototype is reported without waiting
    // for the office.
    if (const QString problem = ReadableFile::problem(path); !problem.isEmpty())
        throw OfficeError(
            QStringLiteral("Impossibile leggere il documento %1: %2.").arg(quoted(path), problem));
    // LibreOffice would take it for a new, empty Word document.
    if (prototype.size() == 0)
        throw OfficeError(QStringLiteral("Il documento %1 è vuoto.").arg(quoted(path)));
    // Already in the wanted format, also as ".ODT": the user's own file is returned, not a copy,
    // so callers must not write to it.
    if (prototype.suffix().compare(QLatin1String("odt"), Qt::CaseInsensitive) == 0)
        return prototype.absoluteFilePath();

    const QString what = QStringLiteral("Impossibile leggere il documento %1").arg(quoted(path));
    const PrototypeCache cache(AppPaths::cacheFolder() + QStringLiteral("/prototypes"));
    const QString entry = cache.entryFor(prototype);
    if (entry.isEmpty())
        throw OfficeError(what + QStringLiteral(": ") + SafeWrite::reasonFor(EACCES) + QLatin1Char('.'));
    // A usable entry is returned without starting the office.
    if (QFileInfo::exists(entry)) {
        if (PrototypeCache::isUsable(entry))
            return entry;
        // Emptied or cut short by a crash or a full disk: convert again.
        QFile::remove(entry);
    }
    QDir().mkpath(cache.folder());

    // Declared before the document, so it is destroyed after it: the session is still held while
    // HiddenDocument closes.
    const std::shared_ptr<OfficeSession> office = d->session();
    const HiddenDocument document(d->loadHidden(*office, prototype.absoluteFilePath(), what));
    // Created after the load, so a document that cannot be opened leaves no file behind. Every
    // failure from the checks and the store below has to remove it.
    const QString part = temporaryBeside(entry);
    try {
        // A spreadsheet, for example, loads without trouble but offers no XTextDocument.
        if (!uno::Reference<text::XTextDocument>(document.component(), uno::UNO_QUERY).is())
            throw OfficeError(what + QStringLiteral(": non è un documento di testo."));
        // A damaged document that no filter recognises falls back to plain
        // text, and would come out as a page of stray characters.
        const QString filter = filterOf(document.component());
        const QString suffix = prototype.suffix().toLower();
        // A damaged "lettera.docx" read with a "Text" filter is refused here, while "lettera.txt"
        // is meant to be plain text and passes.
        if (filter.startsWith(QLatin1String("Text")) && suffix != QLatin1String("txt"))
            throw OfficeError(
                what + QStringLiteral(": il file non è un documento leggibile o è danneggiato."));
        // Word opens a web page saved as .doc; here it would become a web
        // document, which is no letter.
        if (filter.startsWith(QLatin1String("HTML")) && !suffix.startsWith(QLatin1String("htm")))
            throw OfficeError(what
                + QStringLiteral(": è una pagina web (HTML) con l'estensione .%1; aprirla in "
                                 "LibreOffice Writer e salvarla come documento .odt o .docx.")
                      .arg(suffix));
        uno::Reference<frame::XStorable>(document.component(), uno::UNO_QUERY_THROW)
            ->storeToURL(Uno::fileUrl(part),
                Uno::properties({ Uno::property("FilterName", uno::Any(rtl::OUString("writer8"))),
                    Uno::property("Overwrite", uno::Any(true)),
                    // Drawing the page preview costs more than the rest.
                    Uno::property("NoThumbnail", uno::Any(true)) }));
    } catch (const OfficeError &) {
        QFile::remove(part);
        throw;
    } catch (const uno::Exception &) {
        // Worked out before the file is removed, so that storeFailure() still sees the disk as
        // full.
        const OfficeError failure = storeFailure(*office, what, part);
        QFile::remove(part);
        throw failure;
    }
    // A store that raised no error is checked as well, so that the cache does not receive an entry
    // the next call would have to throw away.
    if (!PrototypeCache::isUsable(part)) {
        QFile::remove(part);
        throw OfficeError(what + QStringLiteral(": non è un documento di testo."));
    }
    replaceFile(part, entry);
    // Done once the new entry is in place; a failed conversion leaves the other entries as they
    // were.
    cache.removeOtherEntries(entry);
    return entry;
}

void LibreOffice::convert(const QString &odtPath, const QString &outPath)
{
    convertLetters(odtPath, outPath, 0);
}

QList<int> LibreOffice::convertLetters(const QString &odtPath, const QString &outPath, qsizetype letters)
{
    qCDebug(lcOffice) << "conversion:" << odtPath << "->" << outPath;
    const QString suffix = QFileInfo(outPath).suffix().toLower();
    const char *filter = exportFilter(suffix);
    if (!filter) {
        throw OfficeError(
            QStringLiteral("Formato non previsto per %1: si può scrivere .odt, .docx, .doc, .rtf o .pdf.")
                .arg(quoted(outPath)));
    }
    if (!QFileInfo(odtPath).isFile())
        throw OfficeError(QStringLiteral("Il documento %1 non esiste.").arg(quoted(odtPath)));

    if (suffix == QLatin1String("odt")) {
        QFile source(odtPath);
        if (!source.open(QIODevice::ReadOnly))
            throw OfficeError(QStringLiteral("Impossibile leggere il documento %1.").arg(quoted(odtPath)));
        QString error;
        if (!SafeWrite::replace(outPath, source.readAll(), &error))
            throw OfficeError(error);
        return {};
    }

    const QString part = temporaryBeside(outPath);
    const QString what = QStringLiteral("Impossibile scrivere %1").arg(quoted(outPath));
    QList<int> letterStarts;
    try {
        const std::shared_ptr<OfficeSession> office = d->session();
        const auto letterCount = std::chrono::milliseconds::rep(std::max<qsizetype>(letters, 1));
        std::chrono::milliseconds limit
            = std::max(conversionLimit(odtPath), 3 * d->costPerLetter * letterCount);
        const auto started = std::chrono::steady_clock::now();
        const auto elapsed = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
        };
        std::optional<OfficeWatchdog> watchdog(std::in_place, office->processId(), limit);
        bool loaded = false;
        const auto timedOut = [&] {
            if (!watchdog->fired())
                return;
            const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
            // An office that opened the document and then worked on it for
            // so long was busy with a very large document, not frozen.
            throw OfficeTimeout(what
                + (loaded
                        ? QStringLiteral(
                            ": il documento è molto grande e LibreOffice non l'ha finito entro %1 "
                            "secondi; è stato chiuso.")
                              .arg(seconds)
                        : QStringLiteral(": LibreOffice non ha risposto entro %1 secondi ed è stato chiuso.")
                              .arg(seconds)));
        };
        std::optional<HiddenDocument> document;
        try {
            document.emplace(d->loadHidden(*office, odtPath, what));
        } catch (const OfficeError &) {
            timedOut();
            throw;
        }
        timedOut();
        loaded = true;
        // Laying out and writing take the office a few times what opening
        // took: a document slow to open gets that much longer.
        if (const std::chrono::milliseconds opening = elapsed(); 4 * opening > limit - opening) {
            watchdog.reset();
            limit = 5 * opening;
            watchdog.emplace(office->processId(), 4 * opening);
        }
        try {
            const uno::Reference<frame::XModel> model(document->component(), uno::UNO_QUERY_THROW);
            LetterPageCounts::update(model);
            LetterPageReferences::update(model);
            uno::Sequence<beans::PropertyValue> arguments = Uno::properties(
                { Uno::property("FilterName", uno::Any(rtl::OUString::createFromAscii(filter))),
                    Uno::property("Overwrite", uno::Any(true)) });
            if (suffix == QLatin1String("pdf")) {
                // The PDF holds the blank pages the office lays out where
                // printing the document does (letters for two-sided
                // printing), and only there. Options passed replace all of
                // the office's own, whose defaults then change: comments
                // would become notes of the PDF, so they are said again.
                arguments.realloc(3);
                arguments.getArray()[2] = Uno::property("FilterData",
                    uno::Any(Uno::properties({ Uno::property("IsSkipEmptyPages",
                                                   uno::Any(!LetterPageCounts::printsBlankPages(model))),
                        Uno::property("ExportNotes", uno::Any(false)),
                        Uno::property("ExportNotesInMargin", uno::Any(false)),
                        Uno::property("ExportNotesPages", uno::Any(false)),
                        Uno::property("ExportOnlyNotesPages", uno::Any(false)) })));
            }
            uno::Reference<frame::XStorable>(document->component(), uno::UNO_QUERY_THROW)
                ->storeToURL(Uno::fileUrl(part), arguments);
            if (suffix == QLatin1String("pdf") && letters > 0)
                letterStarts = letterStartPages(model, letters);
        } catch (const uno::Exception &) {
            timedOut();
            throw storeFailure(*office, what, part);
        }
        document.reset();
        timedOut();
        watchdog.reset();
        d->costPerLetter = std::max(d->costPerLetter, elapsed() / letterCount);
        // The office stores a file cut short on a full disk without a word.
        if (const QString problem = WrittenFile::problem(part, suffix); !problem.isEmpty()) {
            const qint64 free = QStorageInfo(QFileInfo(part).absolutePath()).bytesAvailable();
            throw OfficeError(what + QStringLiteral(": ")
                + (free >= 0 && free < minimumFreeSpace ? SafeWrite::reasonFor(ENOSPC) : problem)
                + QLatin1Char('.'));
        }
    } catch (const OfficeError &) {
        removeFailedWrite(part);
        throw;
    }
    replaceFile(part, outPath);
    return letterStarts;
}

void LibreOffice::showDocument(const QString &odtPath)
{
    const QString what = QStringLiteral("Impossibile mostrare il documento %1").arg(quoted(odtPath));
    if (!QFileInfo(odtPath).isFile())
        throw OfficeError(QStringLiteral("Il documento %1 non esiste.").arg(quoted(odtPath)));
    const std::shared_ptr<OfficeSession> office = d->windowedSession(what);
    try {
        // Loaded as a template: a new untitled document that Save does not
        // write back over our file; hidden until it is ready to be shown.
        const uno::Reference<frame::XComponentLoader> loader(office->desktop(), uno::UNO_QUERY_THROW);
        const uno::Reference<frame::XModel> model(
            loader->loadComponentFromURL(Uno::fileUrl(odtPath), rtl::OUString("_blank"), 0,
                Uno::properties({ Uno::property("Hidden", uno::Any(true)),
                    Uno::property("AsTemplate", uno::Any(true)) })),
            uno::UNO_QUERY);
        if (!model.is())
            throw OfficeError(
                what + QStringLiteral(": il file non è un documento leggibile o è danneggiato."));
        LetterPageCounts::update(model);
        LetterPageReferences::update(model);
        // A new document with content the user has not saved yet: closing
        // it asks to save, as any such document does, so a run is not lost
        // to a slip of the hand.
        uno::Reference<util::XModifiable>(model, uno::UNO_QUERY_THROW)->setModified(true);
        const uno::Reference<frame::XController> controller = model->getCurrentController();
        const uno::Reference<frame::XFrame> frame = controller->getFrame();
        const uno::Reference<awt::XWindow> window = frame->getContainerWindow();
        window->setVisible(true);
        uno::Reference<awt::XTopWindow>(window, uno::UNO_QUERY_THROW)->toFront();
        frame->activate();
        // The cursor one line down, as the letter writers were used to.
        const uno::Reference<text::XTextViewCursor> cursor
            = uno::Reference<text::XTextViewCursorSupplier>(controller, uno::UNO_QUERY_THROW)
                  ->getViewCursor();
        uno::Reference<view::XViewCursor>(cursor, uno::UNO_QUERY_THROW)->goDown(1, false);
    } catch (const uno::Exception &) {
        throw office->failure(what);
    }
}

std::unique_ptr<DesignDocument> LibreOffice::createDesignDocument()
{
    const QString what = QStringLiteral("Impossibile creare un nuovo documento in LibreOffice");
    const std::shared_ptr<OfficeSession> office = d->windowedSession(what);
    try {
        const uno::Reference<frame::XComponentLoader> loader(office->desktop(), uno::UNO_QUERY_THROW);
        // This address makes a new, empty Writer document instead of loading a file. It is not
        // opened hidden, so no setVisible() is needed as in showDocument().
        const uno::Reference<frame::XModel> model(
            loader->loadComponentFromURL(
                rtl::OUString("private:factory/swriter"), rtl::OUString("_blank"), 0, {}),
            uno::UNO_QUERY_THROW);
        const uno::Reference<frame::XFrame> frame = model->getCurrentController()->getFrame();
        uno::Reference<awt::XTopWindow>(frame->getContainerWindow(), uno::UNO_QUERY_THROW)->toFront();
        frame->activate();
        // The design document shares the session, which therefore outlives this object for as long
        // as the caller keeps the document.
        return std::make_unique<LibreOfficeDesignDocument>(office, model);
    } catch (const uno::Exception &) {
        throw office->failure(what);
    }
}

void LibreOffice::logFailure(const QString &reason)
{
    // Needs no office, so it also works for a failure to start one.
    OfficeLog::append(SystemClock().now(), reason);
}
