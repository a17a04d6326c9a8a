#pragma once

#include <memory>

class FragmentData;

// A copied piece of a document, as the clipboard holds it: the blocks with
// everything they need from their source (styles, pictures, page layout).
// It does not depend on the source document staying open; copying a
// Fragment is cheap (the content is shared and never changes).
class Fragment
{
public:
    Fragment();
    explicit Fragment(std::shared_ptr<const FragmentData> data);

    bool isEmpty() const;
    int blockCount() const;

    // For TextDocument.
    const FragmentData *data() const { return m_data.get(); }

private:
    std::shared_ptr<const FragmentData> m_data;
};
