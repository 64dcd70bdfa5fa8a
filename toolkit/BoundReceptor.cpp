/*
 * Pairs each registration with an entry in ids_, so that unbindAll, which the destructor runs, can
 * undo them all. The list belongs to one GuiInterface at a time.
 */
#include "BoundReceptor.h"

#include "GuiInterface.h"
#include "InstrumentInterface.h"

#include <algorithm>

namespace morvox {

void BoundReceptor::bindTo(InstrumentInterface* owner, int32_t id)
{
    GuiInterface* gui = owner != nullptr ? owner->getGuiInterface() : nullptr;
    if (gui == nullptr)
        return;
    // Leaves the old object first, since ids_ cannot tell which one an id belongs to.
    if (gui_ != nullptr && gui_ != gui)
        unbindAll();
    gui_ = gui;
    gui_->registerReceptor(id, this);
    ids_.push_back(id);
}

void BoundReceptor::unbind(int32_t id)
{
    const auto it = std::find(ids_.begin(), ids_.end(), id);
    if (gui_ == nullptr || it == ids_.end())
        return;
    gui_->unregisterReceptor(id, this);
    ids_.erase(it);
}

void BoundReceptor::unbindAll()
{
    if (gui_ != nullptr)
        for (int32_t id : ids_)
            gui_->unregisterReceptor(id, this);
    ids_.clear();
    gui_ = nullptr;
}

} // namespace morvox
