#pragma once

#include "kit/controls/clickable.h"

#include <functional>

namespace ovrin {

// A control of the training page whose tap may rebuild the card around it,
// and the control with it: it runs a copy of the tap, never the one it holds.
class CardKey : public Clickable
{
public:
    explicit CardKey(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void activate() override;

private:
    std::function<void()> tap;
};

} // namespace ovrin
