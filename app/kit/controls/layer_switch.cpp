/*
 * Fits Seg to the three journal layers. It maps each index to a localized label and a pair of
 * colours, and turns index changes back into Layer values for the caller.
 */
#include "kit/controls/layer_switch.h"

#include "l10n/l10n.h"

namespace ovrin {

namespace {

QString layerLabel(int i)
{
    switch (Layer(i)) {
    case Layer::todos:
        return l10n().uiLayerTodos();
    case Layer::training:
        return l10n().uiLayerTraining();
    case Layer::food:
        return l10n().uiLayerFood();
    }
    // An index outside the enum gets an empty label.
    return {};
}

std::pair<QColor, QColor> layerColors(int i)
{
    switch (Layer(i)) {
    case Layer::training:
        return {palette::orange, palette::ink};
    case Layer::food:
        return {palette::green, palette::ink};
    case Layer::todos:
        break;
    }
    return {palette::ink, palette::white};
}

} // namespace

LayerSwitch::LayerSwitch(Layer layer, std::function<void(Layer)> onChanged, QWidget *parent)
    : Seg(3, int(layer), layerLabel, [f = std::move(onChanged)](int i) { if (f) f(Layer(i)); }, layerColors, parent)
{
    setNamedBy([] { return l10n().uiLayerSwitch(); });
}

} // namespace ovrin
