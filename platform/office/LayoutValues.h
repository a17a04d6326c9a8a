#pragma once

// Part of the office library's UNO side: include only from its sources.

#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/text/XDependentTextField.hpp>
#include <functional>
#include <utility>
#include <vector>

// Values of a merged document that only the layout knows (each letter's
// page count, the pages its references point to), written back into the
// text variables the engine set for them.
namespace LayoutValues {

// The view of the document is not redrawn while one lives: each call of a
// cursor goes to the office and back.
class ControllersLocked
{
public:
    explicit ControllersLocked(css::uno::Reference<css::frame::XModel> document);
    ~ControllersLocked();
    ControllersLocked(const ControllersLocked &) = delete;
    ControllersLocked &operator=(const ControllersLocked &) = delete;

private:
    css::uno::Reference<css::frame::XModel> m_document;
};

// Sets each variable field (text:variable-set) to its number where it shows
// another, then makes the `further` changes (it returns how many it made),
// and has the document's fields show the new values. Setting what the
// layout says is no change of the user's and nothing to undo: the
// document's modified state and undo stack stay as they were. Throws
// uno::Exception when the office fails.
void set(const css::uno::Reference<css::frame::XModel> &document,
    const std::vector<std::pair<css::uno::Reference<css::text::XDependentTextField>, int>> &values,
    const std::function<int()> &further = {});

} // namespace LayoutValues
