/*
 * Connects to a running office through a named pipe and drives it with remote UNO calls. The
 * constructor builds the chain from pipe to bridge to the office's desktop, and the destructor
 * takes it down from the other end. Between the two, each method asks the desktop for its frames
 * afresh, so no document reference is kept from one call to the next. Methods that act on one
 * document find it by its complete text. UNO exceptions that end a call leave as OfficeError, with
 * the step that failed in front.
 */
#include "tests/office/OfficeProbe.h"

#include "platform/office/Uno.h"

#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/FrameSearchFlag.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/text/XParagraphCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/XModifiable.hpp>

using namespace css;

// Keeps the UNO types out of the header, so tests that include it need none of the office's
// headers.
class OfficeProbe::Private
{
public:
    uno::Reference<text::XTextDocument> documentHolding(const QString &text);

    // Kept so that the destructor can dispose of it, which ends the connection. The desktop below
    // is a proxy that works only while this bridge is up.
    uno::Reference<bridge::XBridge> bridge;
    uno::Reference<frame::XDesktop2> desktop;
};

namespace {

// Line ends are brought to "\n" so that callers can compare with plain literals: "a\r\nb" becomes
// "a\nb".
QString wholeText(const uno::Reference<text::XTextDocument> &document)
{
    return Uno::toQString(document->getText()->getString())
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// This is the cursor the user sees, so moving it moves the one in the window. Throws when the
// document has no controller to supply it.
uno::Reference<text::XTextViewCursor> viewCursorOf(const uno::Reference<text::XTextDocument> &document)
{
    return uno::Reference<text::XTextViewCursorSupplier>(
        document->getCurrentController(), uno::UNO_QUERY_THROW)
        ->getViewCursor();
}

} // namespace

OfficeProbe::OfficeProbe(const QString &pipeName)
    : d(std::make_unique<Private>())
{
    try {
        // This context belongs to the test's own process and serves just to create the connector
        // and the bridge factory. The desktop must come from the remote one below, or it would not
        // be the office's.
        const uno::Reference<uno::XComponentContext> local = Uno::localContext();
        const uno::Reference<connection::XConnection> link = connection::Connector::create(local)->connect(
            Uno::toOUString(QStringLiteral("pipe,name=") + pipeName));
        // The null argument is the instance provider: this side offers the office no objects of
        // its own.
        d->bridge = bridge::BridgeFactory::create(local)->createBridge(
            rtl::OUString(), rtl::OUString("urp"), link, nullptr);
        // Asks the office for the object it publishes under this name, its own component context.
        // Services created from it live in the office's process.
        const uno::Reference<uno::XComponentContext> remote(
            d->bridge->getInstance(rtl::OUString("StarOffice.ComponentContext")), uno::UNO_QUERY_THROW);
        d->desktop = frame::Desktop::create(remote);
    } catch (const uno::Exception &) {
        throw OfficeError(QStringLiteral("connecting: ") + Uno::caughtExceptionText());
    }
}

OfficeProbe::~OfficeProbe()
{
    // Let go while the bridge is still up, since releasing a remote object is itself a message to
    // the office.
    d->desktop.clear();
    // The office may already have ended, and an exception leaving a destructor would end the test
    // program, so a failure to dispose is ignored.
    try {
        uno::Reference<lang::XComponent>(d->bridge, uno::UNO_QUERY_THROW)->dispose();
    } catch (const uno::Exception &) {
    }
}

QList<OfficeProbe::Document> OfficeProbe::documents()
{
    QList<Document> result;
    try {
        // CHILDREN limits the search to the frames directly under the desktop, without frames
        // nested inside documents.
        const uno::Sequence<uno::Reference<frame::XFrame>> frames
            = d->desktop->getFrames()->queryFrames(frame::FrameSearchFlag::CHILDREN);
        for (const uno::Reference<frame::XFrame> &frame : frames) {
            // Caught per frame, so that one window being closed does not cost the whole list. The
            // entry is appended as the last step, so a half-filled one never gets in.
            try {
                const uno::Reference<frame::XController> controller = frame->getController();
                // Left empty both for a frame with no controller yet and for a component that is
                // not a text document; the check below skips either.
                const uno::Reference<text::XTextDocument> document(
                    controller.is() ? controller->getModel() : nullptr, uno::UNO_QUERY);
                if (!document.is())
                    continue;
                Document entry;
                entry.title
                    = Uno::toQString(uno::Reference<frame::XTitle>(frame, uno::UNO_QUERY_THROW)->getTitle());
                // Queried without throwing: a frame without such a window counts as not visible.
                const uno::Reference<awt::XWindow2> window(frame->getContainerWindow(), uno::UNO_QUERY);
                entry.visible = window.is() && window->isVisible();
                entry.modified
                    = uno::Reference<util::XModifiable>(document, uno::UNO_QUERY_THROW)->isModified();
                entry.url = Uno::toQString(document->getURL());
                entry.text = wholeText(document);
                // The paragraph is read with a separate text cursor made at the view cursor's
                // start, so the user's cursor and selection stay put. It is created from the text
                // the view cursor is in, which may be a table cell or a text frame instead of the
                // body.
                const uno::Reference<text::XTextViewCursor> cursor = viewCursorOf(document);
                const uno::Reference<text::XParagraphCursor> paragraph(
                    cursor->getText()->createTextCursorByRange(cursor->getStart()), uno::UNO_QUERY_THROW);
                // False moves without selecting, true extends the selection, so together they span
                // exactly the paragraph.
                paragraph->gotoStartOfParagraph(false);
                paragraph->gotoEndOfParagraph(true);
                entry.paragraphAtCursor = Uno::toQString(paragraph->getString());
                result << entry;
            } catch (const uno::RuntimeException &) {
                // A frame coming or going: its window or view is not there.
            }
        }
    } catch (const uno::Exception &) {
        throw OfficeError(QStringLiteral("listing documents: ") + Uno::caughtExceptionText());
    }
    return result;
}

// The text must be equal to the whole body, not merely contained in it. When two documents have
// the same text, the first in the order of the frames is taken. Unlike in documents(), a frame
// that fails here ends the search, and the calling method turns the UNO exception into an
// OfficeError.
uno::Reference<text::XTextDocument> OfficeProbe::Private::documentHolding(const QString &text)
{
    const uno::Sequence<uno::Reference<frame::XFrame>> frames
        = desktop->getFrames()->queryFrames(frame::FrameSearchFlag::CHILDREN);
    for (const uno::Reference<frame::XFrame> &frame : frames) {
        const uno::Reference<frame::XController> controller = frame->getController();
        const uno::Reference<text::XTextDocument> document(
            controller.is() ? controller->getModel() : nullptr, uno::UNO_QUERY);
        if (document.is() && wholeText(document) == text)
            return document;
    }
    throw OfficeError(QStringLiteral("Nessun documento contiene \"%1\".").arg(text));
}

void OfficeProbe::placeCursor(const QString &text, int offset, int selected)
{
    try {
        const uno::Reference<text::XTextViewCursor> cursor = viewCursorOf(d->documentHolding(text));
        // Without this the offset would count from wherever the cursor was left.
        cursor->gotoStart(false);
        // goRight takes a 16-bit count, so offset and selected must not exceed 32767. A paragraph
        // break counts as one step: in "ab\ncd" an offset of 3 lands before the "c", and selecting
        // 2 then takes "cd".
        cursor->goRight(static_cast<sal_Int16>(offset), false);
        if (selected > 0)
            cursor->goRight(static_cast<sal_Int16>(selected), true);
    } catch (const uno::Exception &) {
        throw OfficeError(QStringLiteral("placing the cursor: ") + Uno::caughtExceptionText());
    }
}

void OfficeProbe::markUnmodified(const QString &text)
{
    try {
        // Clears the flag without saving: documents() then reports the document as unmodified
        // although its text is unchanged.
        uno::Reference<util::XModifiable>(d->documentHolding(text), uno::UNO_QUERY_THROW)->setModified(false);
    } catch (const uno::Exception &) {
        throw OfficeError(QStringLiteral("marking unmodified: ") + Uno::caughtExceptionText());
    }
}

OfficeProbe::PageSetup OfficeProbe::pageSetup(const QString &text)
{
    try {
        const uno::Reference<text::XTextDocument> document = d->documentHolding(text);
        // A new text cursor stands at the start of the text, so the properties read through it are
        // those of the first paragraph.
        const uno::Reference<beans::XPropertySet> start(
            document->getText()->createTextCursor(), uno::UNO_QUERY_THROW);
        lang::Locale locale;
        // The extraction leaves its target as it was when the value has another type, so a size
        // that cannot be read stays 0.
        start->getPropertyValue(rtl::OUString("CharLocale")) >>= locale;
        rtl::OUString pageStyle;
        start->getPropertyValue(rtl::OUString("PageStyleName")) >>= pageStyle;
        const uno::Reference<container::XNameAccess> pageStyles(
            uno::Reference<style::XStyleFamiliesSupplier>(document, uno::UNO_QUERY_THROW)
                ->getStyleFamilies()
                ->getByName(rtl::OUString("PageStyles")),
            uno::UNO_QUERY_THROW);
        // The style name found at the start is the key into the document's page styles; a name not
        // among them throws and ends as an OfficeError.
        const uno::Reference<beans::XPropertySet> page(
            pageStyles->getByName(pageStyle), uno::UNO_QUERY_THROW);
        PageSetup setup;
        setup.locale = Uno::toQString(locale.Language) + QLatin1Char('-') + Uno::toQString(locale.Country);
        // For an A4 page expect about 21000 by 29700.
        page->getPropertyValue(rtl::OUString("Width")) >>= setup.width;
        page->getPropertyValue(rtl::OUString("Height")) >>= setup.height;
        return setup;
    } catch (const uno::Exception &) {
        throw OfficeError(QStringLiteral("reading the page setup: ") + Uno::caughtExceptionText());
    }
}
