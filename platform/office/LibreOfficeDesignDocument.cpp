/*
 * Works on a Writer document that stays open in an office window while the user edits it. Each
 * operation goes from the model to its current controller again, and the two that insert text take
 * the view cursor from there, so they act where the user's cursor is at that moment. UNO
 * exceptions met while inserting or reading go to fail(), which picks the message, while close()
 * ignores them. The shared session is held as long as this object lives.
 */
#include "platform/office/LibreOfficeDesignDocument.h"

#include "platform/office/OfficeSession.h"
#include "platform/office/Uno.h"

#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDispatch.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/URL.hpp>
#include <com/sun/star/util/URLTransformer.hpp>

using namespace css;

LibreOfficeDesignDocument::LibreOfficeDesignDocument(
    std::shared_ptr<OfficeSession> session, uno::Reference<frame::XModel> model)
    : m_session(std::move(session))
    , m_model(std::move(model))
{
}

// Lets go of the model and the session without closing the document: that takes a call to close().
LibreOfficeDesignDocument::~LibreOfficeDesignDocument() = default;

// Asks the session first, so a dead office is not called at all. The answer holds only for the
// moment: the user may close the window right after, so callers still catch UNO exceptions.
bool LibreOfficeDesignDocument::isAlive() const
{
    if (!m_model.is() || !m_session->isAlive())
        return false;
    try {
        // A document the user has closed is disposed, or at least viewless.
        return m_model->getCurrentController().is();
    } catch (const uno::Exception &) {
        return false;
    }
}

// Throws on every path, which is why text() returns nothing after its catch. The session is
// checked before the document because isAlive() is false for a dead office too, which would then
// be reported as a closed document.
void LibreOfficeDesignDocument::fail(const QString &what) const
{
    if (!m_session->isAlive())
        throw m_session->failure(what);
    if (!isAlive())
        throw OfficeError(what + QStringLiteral(": il documento è stato chiuso."));
    throw m_session->failure(what);
}

void LibreOfficeDesignDocument::insertAtCursor(const QString &text)
{
    const QString what = QStringLiteral("Impossibile inserire il testo nel documento");
    try {
        const uno::Reference<frame::XController> controller = m_model->getCurrentController();
        // With no controller left, UNO_QUERY_THROW raises an exception here, so a closed document
        // ends in fail() rather than in a null call.
        const uno::Reference<text::XTextViewCursorSupplier> supplier(controller, uno::UNO_QUERY_THROW);
        const uno::Reference<text::XTextViewCursor> cursor = supplier->getViewCursor();
        // The last argument, true, makes the text take the place of the selection, if there is
        // one. The cursor then spans the new text, and unless it were collapsed the next key typed
        // would overwrite it.
        cursor->getText()->insertString(
            uno::Reference<text::XTextRange>(cursor.get()), Uno::toOUString(text), true);
        cursor->collapseToEnd();
        // The user goes on writing where the text went in.
        const uno::Reference<frame::XFrame> frame = controller->getFrame();
        uno::Reference<awt::XTopWindow>(frame->getContainerWindow(), uno::UNO_QUERY_THROW)->toFront();
        frame->activate();
    } catch (const uno::Exception &) {
        fail(what);
    }
}

void LibreOfficeDesignDocument::surroundSelection(const QString &before, const QString &after)
{
    const QString what = QStringLiteral("Impossibile inserire il testo nel documento");
    try {
        const uno::Reference<frame::XController> controller = m_model->getCurrentController();
        const uno::Reference<text::XTextViewCursorSupplier> supplier(controller, uno::UNO_QUERY_THROW);
        const uno::Reference<text::XTextViewCursor> cursor = supplier->getViewCursor();
        const uno::Reference<text::XText> text = cursor->getText();
        if (cursor->isCollapsed()) {
            // Both at the cursor, which goes back between them.
            text->insertString(
                uno::Reference<text::XTextRange>(cursor.get()), Uno::toOUString(before + after), true);
            cursor->collapseToEnd();
            // With `before` "{" and `after` "}", "{}" goes in and one step left puts the cursor
            // between them. The length of `after` must fit a sal_Int16.
            cursor->goLeft(static_cast<sal_Int16>(after.size()), false);
        } else {
            // Separate text cursors mark both ends, so the view cursor's selection need not
            // survive the insertions. "name" becomes "{name}", with the cursor left behind the
            // closing brace.
            const uno::Reference<text::XTextCursor> start = text->createTextCursorByRange(cursor->getStart());
            const uno::Reference<text::XTextCursor> end = text->createTextCursorByRange(cursor->getEnd());
            // The end first: the start stays where it is.
            text->insertString(uno::Reference<text::XTextRange>(end.get()), Uno::toOUString(after), false);
            text->insertString(uno::Reference<text::XTextRange>(start.get()), Uno::toOUString(before), false);
            cursor->gotoRange(end->getEnd(), false);
        }
        const uno::Reference<frame::XFrame> frame = controller->getFrame();
        uno::Reference<awt::XTopWindow>(frame->getContainerWindow(), uno::UNO_QUERY_THROW)->toFront();
        frame->activate();
    } catch (const uno::Exception &) {
        fail(what);
    }
}

QString LibreOfficeDesignDocument::text() const
{
    try {
        const uno::Reference<text::XTextDocument> document(m_model, uno::UNO_QUERY_THROW);
        QString whole = Uno::toQString(document->getText()->getString());
        // Callers see one character for a line end, whichever form the office gave: "a\r\nb"
        // becomes "a\nb".
        whole.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return whole;
    } catch (const uno::Exception &) {
        fail(QStringLiteral("Impossibile leggere il documento"));
    }
}

// Returning does not mean the document is closed: the user may still be answering, or may cancel.
void LibreOfficeDesignDocument::close()
{
    if (!isAlive())
        return;
    try {
        // What the window's close box does: a modified document asks whether
        // to save it; there is no Start Center afterwards. dispatch() is
        // oneway, so we do not wait while the user answers.
        const uno::Reference<frame::XFrame> frame = m_model->getCurrentController()->getFrame();
        util::URL url;
        url.Complete = rtl::OUString(".uno:CloseFrame");
        // Fills in the other fields of `url` from Complete; the dispatch lookup goes by those
        // parts.
        util::URLTransformer::create(m_session->context())->parseStrict(url);
        const uno::Reference<frame::XDispatchProvider> provider(frame, uno::UNO_QUERY_THROW);
        const uno::Reference<frame::XDispatch> dispatch = provider->queryDispatch(url, rtl::OUString(), 0);
        if (dispatch.is())
            dispatch->dispatch(url, {});
    } catch (const uno::Exception &) {
        // Already gone: nothing left to close.
    }
}
