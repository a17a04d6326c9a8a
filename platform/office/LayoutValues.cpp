/*
 * Writes numbers read from the layout into text variable fields, and holds back the view while
 * callers read them. Callers measure first under a ControllersLocked, then pass fields and numbers
 * to set(), which writes with the undo manager locked, refreshes the fields at most once and
 * restores the modified state.
 */
#include "platform/office/LayoutValues.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/text/XTextFieldsSupplier.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XRefreshable.hpp>

using namespace css;

namespace LayoutValues {

ControllersLocked::ControllersLocked(uno::Reference<frame::XModel> document)
    : m_document(std::move(document))
{
    m_document->lockControllers();
}

ControllersLocked::~ControllersLocked()
{
    // An exception leaving a destructor would end the program.
    try {
        m_document->unlockControllers();
    } catch (const uno::Exception &) {
        // The office is gone: nothing left to unlock.
    }
}

void set(const uno::Reference<frame::XModel> &document,
    const std::vector<std::pair<uno::Reference<text::XDependentTextField>, int>> &values,
    const std::function<int()> &further)
{
    const uno::Reference<util::XModifiable> modifiable(document, uno::UNO_QUERY_THROW);
    // Read before the first write, which would itself mark the document modified.
    const bool wasModified = modifiable->isModified();
    const uno::Reference<document::XUndoManager> undo
        = uno::Reference<document::XUndoManagerSupplier>(document, uno::UNO_QUERY_THROW)->getUndoManager();
    int changed = 0;
    undo->lock();
    try {
        for (const auto &[field, value] : values) {
            const uno::Reference<beans::XPropertySet> properties(field, uno::UNO_QUERY_THROW);
            const rtl::OUString shown = rtl::OUString::number(value);
            rtl::OUString content;
            // A field already showing "3" for 3 is skipped and not counted; if all match and
            // `further` changes nothing, the refresh is spared.
            if ((properties->getPropertyValue("Content") >>= content) && content == shown)
                continue;
            properties->setPropertyValue("Content", uno::Any(shown));
            properties->setPropertyValue("Value", uno::Any(double(value)));
            ++changed;
        }
        if (further)
            changed += further();
    } catch (...) {
        // Undo locks are counted: one left behind would keep the document from recording the
        // user's later edits.
        undo->unlock();
        throw;
    }
    undo->unlock();
    if (changed > 0)
        uno::Reference<util::XRefreshable>(
            uno::Reference<text::XTextFieldsSupplier>(document, uno::UNO_QUERY_THROW)->getTextFields(),
            uno::UNO_QUERY_THROW)
            ->refresh();
    // Comes last, since the writes and the refresh above can set the flag again.
    modifiable->setModified(wasModified);
}

} // namespace LayoutValues
