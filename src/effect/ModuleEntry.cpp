// The module's one export: `main`, which builds an effect for the calling host.
#include "effect/GravelmorEffect.h"
#include "host/EffectEntry.h"

GRAVELMOR_DEFINE_ENTRY(gravelmor::GravelmorEffect)
