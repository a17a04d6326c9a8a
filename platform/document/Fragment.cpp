/*
 * Answers size questions from the shared FragmentData; a default-constructed Fragment has no data
 * and counts zero blocks.
 */
#include "platform/document/Fragment.h"

#include "platform/document/FragmentData.h"

Fragment::Fragment() = default;

Fragment::Fragment(std::shared_ptr<const FragmentData> data)
    : m_data(std::move(data))
{
}

bool Fragment::isEmpty() const
{
    return blockCount() == 0;
}

int Fragment::blockCount() const
{
    return m_data ? m_data->blockCount : 0;
}
