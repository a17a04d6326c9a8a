#include "platform/office/OfficeSession.h"

#include "platform/core/AppPaths.h"
#include "platform/core/Logging.h"
#include "platform/office/OfficeLanguage.h"
#include "platform/office/OfficeLog.h"
#include "platform/office/OfficeProfile.h"
#include "platform/office/OfficeWatchdog.h"
#include "platform/office/Uno.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/FrameSearchFlag.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XEventListener.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XMacroExpander.hpp>
#include <cppuhelper/implbase1.hxx>
#include <csignal>
#include <thread>
#include <unistd.h>

using namespace css;
using namespace std::chrono_literals;

namespace {

class BridgeListener : public cppu::WeakImplHelper1<lang::XEventListener>
{
public:
    explicit BridgeListener(std::shared_ptr<std::atomic<bool>> alive)
        : m_alive(std::move(alive))
    {
    }
    void SAL_CALL disposing(const lang::EventObject &) override { *m_alive = false; }

private:
    std::shared_ptr<std::atomic<bool>> m_alive;
};

QString startFailure(int exitCode)
{
    if (exitCode == 127) {
        return QStringLiteral("LibreOffice non è installato: il programma soffice non è stato trovato.");
    }
    return QStringLiteral("LibreOffice si è chiuso durante l'avvio (codice %1). Dettagli in %2.")
        .arg(exitCode)
        .arg(OfficeLog::path());
}

} // namespace

namespace {

// Each Plicora needs an office of its own: a start on a profile that an
// office already runs on (one left showing a letter by an earlier Plicora, or
// a second Plicora's) only hands the request to that office.
const int kProfiles = 8;

QString profileFolder(int number)
{
    QString folder = AppPaths::cacheFolder() + QStringLiteral("/office-profile");
    if (number > 1)
        folder += QStringLiteral("-%1").arg(number);
    return folder;
}

} // namespace

std::unique_ptr<OfficeSession> OfficeSession::start(const Options &options, const std::atomic<bool> &cancel)
{
    // The command is ending: no profile is claimed, nothing is started.
    if (OfficeProcess::startsRefused())
        throw OfficeError(QStringLiteral("LibreOffice non viene avviato: il comando sta terminando."));
    // Start at the profile asked for, then go round all of them.
    const int first = std::clamp(options.firstProfile, 1, kProfiles);
    for (int tried = 0; tried < kProfiles; ++tried) {
        const int profile = (first - 1 + tried) % kProfiles + 1;
        const QString folder = profileFolder(profile);
        QDir().mkpath(folder);
        // Held by a running Plicora (this one included).
        std::unique_ptr<ProfileClaim> claim = ProfileClaim::tryClaim(folder);
        if (!claim)
            continue;
        // Its holder has ended; an office it left showing a letter is the
        // user's, one left with nothing shown is ended.
        if (!endLeftOffice(claim->recorded()))
            continue;
        std::unique_ptr<OfficeSession> session(new OfficeSession);
        session->launch(options, folder, cancel);
        if (session->m_ours) {
            qCDebug(lcOffice) << "office started: profile" << profile << "process"
                              << session->m_process.pid();
            claim->record({ session->m_pipeName, qint64(session->m_process.pid()) });
            session->m_claim = std::move(claim);
            return session;
        }
    }
    throw OfficeError(QStringLiteral("LibreOffice non si è avviato: troppe copie già aperte da Plicora."));
}

bool OfficeSession::endLeftOffice(const ProfileClaim::Office &left)
{
    if (left.session.isEmpty())
        return true;
    std::unique_ptr<OfficeSession> office(new OfficeSession);
    office->m_pipeName = left.session;
    uno::Reference<connection::XConnection> link;
    try {
        link = connection::Connector::create(Uno::localContext())
                   ->connect(Uno::toOUString(QStringLiteral("pipe,name=") + left.session));
    } catch (const connection::NoConnectException &) {
        return true; // it has ended
    } catch (const uno::Exception &) {
        return false;
    }
    try {
        // The pipe answers with the token it was started with, or it is not that office.
        if (office->bridgeTo(link) != left.session || office->hasVisibleWindows())
            return false;
        office->m_desktop->terminate();
    } catch (const uno::Exception &) {
        // Ending while we ask, or not answering: the group goes below.
    }
    office->disconnect();
    const pid_t group = pid_t(left.processGroup);
    const auto groupGone = [group] { return ::kill(-group, 0) != 0 && errno == ESRCH; };
    const auto waitUntilGone = [&](std::chrono::milliseconds limit) {
        for (auto deadline = std::chrono::steady_clock::now() + limit;
             !groupGone() && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(20ms);
        return groupGone();
    };
    if (!waitUntilGone(5s)) {
        ::kill(-group, SIGKILL);
        waitUntilGone(2s);
    }
    return groupGone();
}

void OfficeSession::launch(const Options &options, const QString &profile, const std::atomic<bool> &cancel)
{
    m_headless = options.headless;
    m_pipeName = QStringLiteral("plicora-%1").arg(QUuid::createUuid().toString(QUuid::Id128));

    // The log only matters for the latest starts.
    if (QFileInfo(OfficeLog::path()).size() > 1024 * 1024)
        QFile::remove(OfficeLog::path());

    // Without it every start pays for the office's graphics self-tests.
    OfficeProfile::recordVersion(profile, OfficeProfile::installedVersion(options.program));
    // Letters and prototypes in Italian, on A4, measured in centimetres,
    // whatever the system's locale.
    OfficeProfile::recordItalianSettings(profile);
    // An office in the background converts faster without them; one that
    // shows letters checks them as the user writes.
    OfficeProfile::recordBackgroundChecks(profile, !options.headless);
    // Nor does one in the background need Java, which the launcher would
    // otherwise start at every start to check it.
    OfficeProfile::recordJava(profile, !options.headless);

    // The office keeps its temporary files there: without a folder it can
    // write to, it opens no document and calls every one damaged.
    const QString temporary = qEnvironmentVariable("TMPDIR");
    if (!temporary.isEmpty()
        && (!QFileInfo(temporary).isDir()
            || ::access(QFile::encodeName(temporary).constData(), W_OK | X_OK) != 0)) {
        throw OfficeError(QStringLiteral("LibreOffice non può lavorare: la cartella dei file temporanei "
                                         "TMPDIR (%1) non esiste o non è scrivibile.")
                              .arg(QDir::toNativeSeparators(temporary)));
    }

    QStringList arguments;
    if (options.headless)
        arguments << QStringLiteral("--headless");
    arguments << QStringLiteral("--invisible") << QStringLiteral("--nodefault")
              << QStringLiteral("--norestore") << QStringLiteral("--nologo")
              << QStringLiteral("--nolockcheck")
              << QStringLiteral("-env:UserInstallation=") + Uno::toQString(Uno::fileUrl(profile))
              << QStringLiteral("-env:PlicoraSession=") + m_pipeName
              << QStringLiteral("--accept=pipe,name=%1;urp;").arg(m_pipeName);
    m_process.start(options.program, arguments,
        OfficeLanguage::forOffice(QProcessEnvironment::systemEnvironment()).toStringList(),
        OfficeLog::path());
    // An office stopped half way through its start accepts the connection
    // and then never answers.
    OfficeWatchdog watchdog(m_process.pid(), options.startLimit + 5s);
    try {
        connect(cancel, options.startLimit);
    } catch (const OfficeError &) {
        if (watchdog.fired())
            throw OfficeTimeout(
                QStringLiteral("LibreOffice non ha risposto durante l'avvio ed è stato chiuso."));
        throw;
    }
}

void OfficeSession::connect(const std::atomic<bool> &cancel, std::chrono::milliseconds limit)
{
    const uno::Reference<uno::XComponentContext> local = Uno::localContext();
    const rtl::OUString description = Uno::toOUString(QStringLiteral("pipe,name=") + m_pipeName);
    auto deadline = std::chrono::steady_clock::now() + limit;
    bool handedOver = false;
    uno::Reference<connection::XConnection> link;
    while (!link.is()) {
        if (cancel)
            throw OfficeError(QStringLiteral("Avvio di LibreOffice annullato."));
        try {
            link = connection::Connector::create(local)->connect(description);
            break;
        } catch (const connection::NoConnectException &) {
        } catch (const uno::Exception &) {
            throw OfficeError(
                QStringLiteral("Impossibile collegarsi a LibreOffice: %1.").arg(Uno::caughtExceptionText()));
        }
        if (!handedOver && !m_process.isRunning()) {
            if (m_process.exitCode() != 0)
                throw OfficeError(startFailure(m_process.exitCode()));
            // Exit code 0: an office already running on the profile took our
            // request and should accept on our pipe at once.
            handedOver = true;
            deadline = std::min(deadline, std::chrono::steady_clock::now() + 5s);
        }
        if (handedOver && std::chrono::steady_clock::now() >= deadline)
            return; // not ours, and not answering: the caller tries another profile
        if (std::chrono::steady_clock::now() >= deadline) {
            throw OfficeTimeout(QStringLiteral("LibreOffice non si è avviato entro %1 secondi.")
                                    .arg(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
        }
        std::this_thread::sleep_for(50ms);
    }

    try {
        // Only the office we started knows the name we gave it.
        m_ours = bridgeTo(link) == m_pipeName;
    } catch (const uno::Exception &) {
        throw failure(QStringLiteral("Impossibile collegarsi a LibreOffice"));
    }
}

QString OfficeSession::bridgeTo(const uno::Reference<connection::XConnection> &link)
{
    m_bridge = bridge::BridgeFactory::create(Uno::localContext())
                   ->createBridge(rtl::OUString(), rtl::OUString("urp"), link, nullptr);
    *m_bridgeAlive = true;
    uno::Reference<lang::XComponent>(m_bridge, uno::UNO_QUERY_THROW)
        ->addEventListener(new BridgeListener(m_bridgeAlive));
    m_context.set(m_bridge->getInstance(rtl::OUString("StarOffice.ComponentContext")), uno::UNO_QUERY_THROW);
    m_desktop = frame::Desktop::create(m_context);
    const uno::Reference<util::XMacroExpander> expander(
        m_context->getValueByName(rtl::OUString("/singletons/com.sun.star.util.theMacroExpander")),
        uno::UNO_QUERY_THROW);
    return Uno::toQString(expander->expandMacros(rtl::OUString("${PlicoraSession}")));
}

OfficeSession::~OfficeSession()
{
    qCDebug(lcOffice) << "office stopping: process" << m_process.pid();
    // Our bridge gone with the office still there: ask on a new one rather
    // than guess whether it shows the user's documents.
    if (m_ours && !*m_bridgeAlive && m_process.isRunning()) {
        disconnect();
        try {
            const std::atomic<bool> never { false };
            connect(never, 2s);
        } catch (const OfficeError &) {
        }
    }
    bool keep = false;
    if (m_ours && *m_bridgeAlive) {
        keep = hasVisibleWindows();
        if (!keep) {
            try {
                m_desktop->terminate();
            } catch (const uno::Exception &) {
                // It ends while we ask: just what we wanted.
            }
        }
    } else if (m_ours && m_process.isRunning()) {
        keep = true; // cannot ask: better a process left running than a document lost
    }
    disconnect();
    // Not ours: a launcher that failed, or that handed our request to an
    // office already running; ~OfficeProcess stops what is left of it.
    if (m_ours && keep)
        m_process.detach();
    else if (m_ours && !m_process.waitForExit(3s))
        m_process.stop(1s);
}

bool OfficeSession::hasVisibleWindows()
{
    uno::Sequence<uno::Reference<frame::XFrame>> frames;
    try {
        // A copy: the office may close a frame while we look.
        frames = m_desktop->getFrames()->queryFrames(frame::FrameSearchFlag::CHILDREN);
    } catch (const uno::Exception &) {
        return false; // the office is gone
    }
    bool visible = false;
    for (const uno::Reference<frame::XFrame> &frame : frames) {
        try {
            const uno::Reference<awt::XWindow2> window(frame->getContainerWindow(), uno::UNO_QUERY);
            // A frame whose document the user has just closed has already
            // lost its controller; its window follows a moment later.
            if (!window.is())
                continue; // coming or going
            if (window->isVisible()) {
                visible = visible || frame->getController().is();
            } else {
                // A hidden document left by a failed call would keep the
                // office alive after the user closes the visible ones.
                uno::Reference<util::XCloseable>(frame, uno::UNO_QUERY_THROW)->close(true);
            }
        } catch (const lang::DisposedException &) {
            // Closing right now.
        } catch (const uno::Exception &) {
            // Rather an office left running than a window taken from the user.
            visible = true;
        }
    }
    return visible;
}

void OfficeSession::disconnect()
{
    // The bridge goes before the office's objects: released over it, they
    // would be written to a pipe that an office told to terminate has
    // already closed, and bridge threads failing at once on that have
    // crashed this process inside the office's own libraries. Released
    // after, they cost nothing; the office drops its side with the pipe.
    if (m_bridge.is()) {
        try {
            uno::Reference<lang::XComponent>(m_bridge, uno::UNO_QUERY_THROW)->dispose();
        } catch (const uno::Exception &) {
        }
        m_bridge.clear();
    }
    m_desktop.clear();
    m_context.clear();
    *m_bridgeAlive = false;
}

bool OfficeSession::isAlive()
{
    return *m_bridgeAlive && m_process.isRunning();
}

OfficeError OfficeSession::failure(const QString &what)
{
    const QString detail = Uno::caughtExceptionText();
    // The bridge learns of a dead office a moment after the call that failed.
    for (int i = 0; i < 20 && m_desktop.is() && isAlive(); ++i) {
        try {
            m_desktop->getFrames();
            break;
        } catch (const uno::Exception &) {
        }
        std::this_thread::sleep_for(10ms);
    }
    if (!isAlive())
        return OfficeError(what + QStringLiteral(": LibreOffice si è chiuso inaspettatamente."));
    return OfficeError(QStringLiteral("%1 (%2).").arg(what, detail));
}
