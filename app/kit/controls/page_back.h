#pragma once

#include "kit/controls/press.h"

#include <functional>

namespace ovrin {

// The round back button of a sub-page; `label` names it for screen readers.
class PageBack : public Press
{
public:
    PageBack(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
};

} // namespace ovrin
