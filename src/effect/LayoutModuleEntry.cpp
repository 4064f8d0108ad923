// The layout-driven module's one export: `main`, which builds the effect with the layout key the
// integrator compiled into this module.
#include "effect/GravelmorLayoutEffect.h"
#include "host/EffectEntry.h"
#include "layout/IntegratorKey.h"

namespace {

class LayoutModuleEffect : public gravelmor::GravelmorLayoutEffect {
public:
    explicit LayoutModuleEffect(gravelmor::host::HostCallback callback)
        : GravelmorLayoutEffect(callback, gravelmor::layout::integratorLayoutKey()) {}
};

} // namespace

GRAVELMOR_DEFINE_ENTRY(LayoutModuleEffect)
