#pragma once

#include "kit/controls/seg.h"
#include "kit/layer.h"

#include <functional>

namespace ovrin {

// Seg over the three journal layers.
class LayerSwitch : public Seg
{
public:
    LayerSwitch(Layer layer, std::function<void(Layer)> onChanged, QWidget *parent = nullptr);
    void setLayer(Layer layer) { setValue(int(layer)); }
};

} // namespace ovrin
