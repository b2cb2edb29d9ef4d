/*
 * activate runs the stored tap through a local copy, and does nothing when no tap was given.
 */
#include "pages/training/card_key.h"

namespace ovrin {

CardKey::CardKey(std::function<void()> onTap, QWidget *parent) : Clickable({}, parent), tap(std::move(onTap)) {}

void CardKey::activate()
{
    if (tap) {
        const auto run = tap;
        run();
    }
}

} // namespace ovrin
