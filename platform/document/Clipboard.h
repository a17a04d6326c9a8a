#pragma once

#include "platform/document/Fragment.h"

// The program's own clipboard for copy and paste between documents. The
// user's system clipboard is never touched: overwriting it would lose what
// the user had copied.
class Clipboard
{
public:
    void setFragment(Fragment fragment) { m_fragment = std::move(fragment); }
    const Fragment &fragment() const { return m_fragment; }
    bool isEmpty() const { return m_fragment.isEmpty(); }
    void clear() { m_fragment = Fragment(); }

private:
    Fragment m_fragment;
};
