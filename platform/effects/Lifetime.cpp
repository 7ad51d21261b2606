/*
 * Schedules the owning object's destruction on first activation; later activations change nothing,
 * and a negative delay counts as zero.
 */
#include "platform/effects/Lifetime.h"

namespace engine {

void Lifetime::Describe(TypeBuilder<Lifetime>& t) { t.Field("seconds", &Lifetime::seconds); }

void Lifetime::Activated()
{
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    GetScene().Destroy(Object(), seconds > 0.0f ? seconds : 0.0f);
}

void RegisterLifetimeTypes(Registry& registry) { registry.Add<Lifetime>("Lifetime"); }

} // namespace engine
