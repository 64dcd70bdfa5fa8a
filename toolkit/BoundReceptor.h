#pragma once
// A receptor that keeps its registration with the GuiInterface it registered with, and leaves it
// when it goes, so that a widget deleted while the binding object lives (a panel rebuilt, a
// window closed) never hears a change after its death. [message thread]
#include "Receptors.h"

#include <cstdint>
#include <vector>

namespace morvox {

class GuiInterface;
class InstrumentInterface;

class BoundReceptor : public AParameterReceptor
{
public:
    BoundReceptor() = default;
    ~BoundReceptor() override { unbindAll(); }
    BoundReceptor(const BoundReceptor&) = delete;
    BoundReceptor& operator=(const BoundReceptor&) = delete;

protected:
    // Registers for id with the owner's GuiInterface; nothing without an owner or binding object.
    void bindTo(InstrumentInterface* owner, int32_t id);
    void unbind(int32_t id);
    void unbindAll();

private:
    GuiInterface* gui_ = nullptr;
    std::vector<int32_t> ids_;
};

} // namespace morvox
